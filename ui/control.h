#pragma once

#include "ui/component.h"
#include "ui/layout.h"
#include "ui/rect.h"
#include "ui/types.h"

#include <string>

class QPainter;

namespace ui {

class TForm;

// A graphic control: it has no window of its own; its form paints it in creation order and
// hands it the mouse releases that its own hit test gives it.
class TControl : public TComponent {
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
    void BindHandlers(const ControlLayout& layout, const Methods& methods) override;

    // Draws the control; the painter is clipped to what needs repainting.
    virtual void Paint(QPainter& painter) const = 0;
    // Whether what it draws never leaves its rectangle, so that a paint need not clip it to that
    // rectangle (a clip of its own costs a painter state and a region each time).
    virtual bool PaintsInside() const { return false; }

    // Has what it draws for a rectangle of this size (logical pixels, on a screen of this pixel
    // ratio) made ahead of the first paint, where that takes long; most kinds draw at once.
    virtual void Prepare(int /*width*/, int /*height*/, double /*devicePixelRatio*/) {}
    // Whether painting covers every pixel of its rectangle, so that nothing below it needs
    // painting first.
    virtual bool Opaque() const { return false; }
    // Whether drawing it once into a hidden window's buffer ahead of showing readies what its
    // first paint needs (fonts and glyphs); a kind whose drawing is still being prepared says no.
    virtual bool PaintsAhead() const { return true; }

    // What assistive technology reads of the control (ui/accessible.h builds on these): its
    // role, the layout's unless that leaves it to the kind; its name, the layout's by default;
    // and, for a control that shows text, that text and where each of its characters is drawn
    // (client pixels; empty where it is not drawn).
    ui::AccessibleRole AccessibleRole() const;
    virtual std::u16string AccessibleName() const;
    virtual const std::u16string* AccessibleText() const { return nullptr; }
    virtual Rect CharacterBounds(int) const { return {}; }

protected:
    // The role of this kind of control where the layout names none.
    virtual ui::AccessibleRole KindRole() const { return ui::AccessibleRole::Graphic; }

    // Asks the form to repaint this control's rectangle, if it is on screen.
    void Invalidate() const;

private:
    TForm& parent_;
    std::string name_;
    Rect bounds_;
    bool visible_;
    ui::Align align_;
    AnsiString accessibleName_;
    ui::AccessibleRole accessibleRole_;
};

} // namespace ui
