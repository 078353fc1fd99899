/*
 * Holds a painted control's state and passes each real change of place or visibility on: to the
 * form, as a rectangle to repaint, and to assistive technology. The setters return early when the
 * value is the same, so neither hears of a repeated one.
 */
#include "ui/control.h"

#include "ui/accessible.h"
#include "ui/form.h"
#include "ui/qt_text.h"

namespace ui {

TControl::TControl(TForm& parent, const ControlLayout& layout)
    : parent_(parent),
      name_(layout.Name), bounds_{layout.Left, layout.Top, layout.Width, layout.Height},
      visible_(layout.Visible), align_(layout.Align), accessibleName_(layout.AccessibleName),
      accessibleRole_(layout.AccessibleRole) {}

void TControl::BindHandlers(const ControlLayout& layout, const Methods& methods) {
    OnMouseUp = LookupHandler<MouseEvent>(methods, layout.OnMouseUp, layout.Name);
}

TControl::~TControl() {
    // The derived part is already destroyed here, so what this calls must not rely on an
    // overridden method of the control.
    ForgetAccessible(*this);
}

ui::AccessibleRole TControl::AccessibleRole() const {
    return accessibleRole_ != ui::AccessibleRole::Default ? accessibleRole_ : KindRole();
}

std::u16string TControl::AccessibleName() const {
    return Decode16(accessibleName_);
}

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
    AccessibleMoved(*this);
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    // Goes to the form directly: Invalidate() does nothing once visible_ is false, so a control
    // being hidden would stay painted.
    parent_.Invalidate(bounds_);
    AccessibleShownChanged(*this);
}

void TControl::Invalidate() const {
    if (visible_)
        parent_.Invalidate(bounds_);
}

} // namespace ui
