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
    void BindHandlers(const ControlLayout& layout, const Methods& methods) override {
        OnClick = LookupHandler<NotifyEvent>(methods, layout.OnClick, layout.Name);
    }

    // Presses the button as a click would; nothing happens while disabled.
    void Click();

private:
    QPushButton* button_;
};

} // namespace ui
