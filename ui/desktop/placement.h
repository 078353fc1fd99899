#pragma once

#include <QRect>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace ui {

// Where the program's windows go, all of it in one place. There are three kinds of window:
// - a work-area window (Align::Client, the main window): over the primary screen's work area,
//   again whenever another window of the program is shown and whenever the work area changes;
// - a framed window: its outer rectangle, frame included, at its design place until the player
//   moves or resizes it;
// - a box: centred on the primary screen, owned by the window the player sees.
// A box and a framed window owned by a full-screen window stay above it: most window managers
// see to that for the ownership alone; bspwm, herbstluftwm and dwm are each asked another way
// (placement.cpp, OwnedAbove).
// A form owns the placement of its own window and tells it when the window is about to be shown
// and when the window manager moved or resized it.
class Placement {
public:
    virtual ~Placement() = default;

    // The window is about to be shown.
    virtual void Showing() = 0;
    // Another window of the program is being shown, or the work area changed.
    virtual void Realign() {}
    // The window manager moved or resized the window.
    virtual void Moved() = 0;
};

// The placement of a work-area window; relayout runs whenever the window was given another size.
std::unique_ptr<Placement> OverWorkArea(QWidget& window, std::function<void()> relayout);
// The placement of a framed window whose outer rectangle is designed to be outer.
std::unique_ptr<Placement> AtDesignPlace(QWidget& window, const QRect& outer);

// The primary screen's work area (the screen less its panels); empty without a screen.
QRect WorkArea();

// Keeps the box's whole window, frame included, centred on the primary screen, and asks for it
// to stay above the window it belongs to where the ownership alone does not keep it there.
// Called before the box is shown.
void KeepCentred(QDialog& box);

} // namespace ui
