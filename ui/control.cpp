#include "ui/control.h"

#include "ui/form.h"

namespace ui {

TControl::TControl(TForm& parent, const ControlLayout& layout)
    : parent_(parent),
      name_(layout.Name), bounds_{layout.Left, layout.Top, layout.Width, layout.Height},
      visible_(layout.Visible), align_(layout.Align) {}

TControl::~TControl() = default;

void TControl::SetLeft(int left) {
    SetBounds({left, bounds_.Top, bounds_.Width, bounds_.Height});
}

void TControl::SetTop(int top) {
    SetBounds({bounds_.Left, top, bounds_.Width, bounds_.Height});
}

void TControl::SetBounds(const Rect& bounds) {
    if (bounds == bounds_)
        return;
    // Only the old and the new place need painting again.
    Invalidate();
    bounds_ = bounds;
    Invalidate();
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    parent_.Invalidate(bounds_);
}

void TControl::Invalidate() const {
    if (visible_)
        parent_.Invalidate(bounds_);
}

} // namespace ui
