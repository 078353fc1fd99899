#include "ui/button.h"

#include "ui/application.h"
#include "ui/qt_text.h"

#include <QKeyEvent>
#include <QPushButton>

namespace ui {
namespace {

// Qt's push button takes Enter only as a dialog's default button; a button of the game takes it
// whenever it has the focus, as Space.
class PushButton : public QPushButton {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

} // namespace

TButton::TButton(TForm& parent, const ControlLayout& layout)
    : TWinControl(parent, layout, new PushButton), button_(static_cast<QPushButton*>(Widget())) {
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
