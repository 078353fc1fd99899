#pragma once

#include "ui/win_control.h"

class QLineEdit;

namespace ui {

// A one-line text box. Its text is given and taken in code page 1250; a typed character the
// code page lacks becomes "?".
class TEdit : public TWinControl {
public:
    TEdit(TForm& parent, const ControlLayout& layout);

    AnsiString Text() const;
    void SetText(const AnsiString& text);

private:
    QLineEdit* edit_;
};

} // namespace ui
