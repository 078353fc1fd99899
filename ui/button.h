#pragma once

#include "ui/win_control.h"

class QPushButton;

namespace ui {

// A push button; Enter and Space press it when it has the focus.
class TButton : public TWinControl {
public:
    TButton(TForm& parent, const ControlLayout& layout);

    AnsiString Caption() const;
    NotifyEvent OnClick;

    // Presses the button as a click would; nothing happens while disabled.
    void Click();

private:
    QPushButton* button_;
};

} // namespace ui
