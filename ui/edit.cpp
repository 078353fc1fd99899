#include "ui/edit.h"

#include "ui/qt_text.h"

#include <QLineEdit>

namespace ui {

TEdit::TEdit(TForm& parent, const ControlLayout& layout)
    : TWinControl(parent, layout, new QLineEdit), edit_(static_cast<QLineEdit*>(Widget())) {
    edit_->setText(Decode(layout.Caption));
    edit_->setMaxLength(32767); // the most a line box holds anyway; the game sets no limit
}

AnsiString TEdit::Text() const {
    return Encode(edit_->text());
}
void TEdit::SetText(const AnsiString& text) {
    edit_->setText(Decode(text));
}

} // namespace ui
