#include "ui/button.h"

#include "ui/application.h"
#include "ui/qt_text.h"

#include <QPushButton>

namespace ui {

TButton::TButton(TForm& parent, const ControlLayout& layout)
    : TWinControl(parent, layout, new QPushButton), button_(static_cast<QPushButton*>(Widget())) {
    button_->setText(Decode(layout.Caption));
    QObject::connect(button_, &QPushButton::clicked, [this] { Click(); });
}

AnsiString TButton::Caption() const {
    return Encode(button_->text());
}

void TButton::Click() {
    // A disabled button cannot be pressed, by the mouse, the keyboard or this.
    if (OnClick && Enabled())
        Application->Dispatch([this] { OnClick(this); });
}

} // namespace ui
