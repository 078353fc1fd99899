#pragma once

class QWidget;

namespace ui {

// Every visible work-area window of the program but except takes the work area again.
void RealignWorkAreaWindows(const QWidget* except = nullptr);

// The window a box belongs to: the program's active window, else the main window, else any of
// its windows on screen; nullptr while none is (a box at start-up). A window manager keeps a
// box above the window it belongs to, a full-screen one included.
QWidget* BoxOwner();

} // namespace ui
