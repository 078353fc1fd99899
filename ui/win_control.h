#pragma once

#include "ui/component.h"
#include "ui/layout.h"
#include "ui/rect.h"
#include "ui/types.h"

#include <memory>
#include <string>

class QWidget;

namespace ui {

class TForm;

// A control with a window of its own (a Qt widget inside the form): it takes the keyboard focus
// and its own mouse input.
class TWinControl : public TComponent {
public:
    ~TWinControl() override;

    const std::string& Name() const { return name_; }
    int TabOrder() const { return tabOrder_; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const;
    void SetEnabled(bool enabled);
    Rect BoundsRect() const;

    QWidget* Widget() const { return widget_; } // for the layer's own use

protected:
    TWinControl(TForm& parent, const ControlLayout& layout, QWidget* widget);

private:
    std::string name_;
    int tabOrder_;
    bool visible_;
    QWidget* widget_; // owned by the form's window
};

} // namespace ui
