#pragma once

#include "ui/layout.h"
#include "ui/rect.h"
#include "ui/types.h"

#include <string>

class QPainter;

namespace ui {

class TForm;

// A graphic control: it has no window of its own; its form paints it in creation order and
// hands it the mouse releases that its own hit test gives it.
class TControl : public TObject {
public:
    TControl(TForm& parent, const ControlLayout& layout);
    ~TControl() override;

    const std::string& Name() const { return name_; }
    TForm& Parent() const { return parent_; }

    int Left() const { return bounds_.Left; }
    int Top() const { return bounds_.Top; }
    int Width() const { return bounds_.Width; }
    int Height() const { return bounds_.Height; }
    const Rect& BoundsRect() const { return bounds_; }
    void SetLeft(int left);
    void SetTop(int top);
    void SetBounds(const Rect& bounds);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    ui::Align Align() const { return align_; }

    MouseEvent OnMouseUp;

    // Draws the control; the painter is clipped to what needs repainting.
    virtual void Paint(QPainter& painter) const = 0;

protected:
    // Asks the form to repaint this control's rectangle, if it is on screen.
    void Invalidate() const;

private:
    TForm& parent_;
    std::string name_;
    Rect bounds_;
    bool visible_;
    ui::Align align_;
};

} // namespace ui
