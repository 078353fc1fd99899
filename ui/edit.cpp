/*
 * Puts a QLineEdit behind AnsiString text, converting at each call.
 */
#include "ui/edit.h"

#include "ui/qt_text.h"

#include <QLineEdit>

namespace ui {

// The base is constructed before edit_, so Widget() can already be asked here.
TEdit::TEdit(TForm& parent, const ControlLayout& layout)
    : TWinControl(parent, layout, new QLineEdit), edit_(static_cast<QLineEdit*>(Widget())) {
    edit_->setText(Decode(layout.Caption));
}

AnsiString TEdit::Text() const {
    return Encode(edit_->text());
}
void TEdit::SetText(const AnsiString& text) {
    edit_->setText(Decode(text));
}

} // namespace ui
