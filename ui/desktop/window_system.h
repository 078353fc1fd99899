#pragma once

#include <string>

class QWidget;

namespace ui {

// What the desktop session offers, as its environment tells it.
struct Session {
    std::string QtPlatform = {};     // QT_QPA_PLATFORM, when the user chose one
    std::string WaylandDisplay = {}; // WAYLAND_DISPLAY
    std::string XDisplay = {};       // DISPLAY
    std::string SessionType = {};    // XDG_SESSION_TYPE
};

// The Qt platform the program should run on in such a session, or "" to leave Qt's own choice.
// The program places its own windows (a work-area window over the work area, a framed one at
// its design place: placement.h), which only X gives a client: on a Wayland desktop with
// XWayland it runs there; on Wayland alone it runs as a Wayland client.
std::string PlatformFor(const Session& session);

// Applies that choice to this process's environment, before the application object exists.
void ChooseWindowSystem();

// Whether the program runs as a Wayland client, where the compositor places every window.
bool OnWayland();

// The name the X window manager on the program's screen gives itself (_NET_WM_NAME of its
// _NET_SUPPORTING_WM_CHECK window), read once; "" on Wayland, with none, or with one that names
// no check window.
std::string WindowManagerName();

// Asks the X window manager to activate window (focus and raise it) as a pager asks, for what
// the player has just done (_NET_ACTIVE_WINDOW, source indication 2): a window manager that
// keeps other programs from taking the focus still honours that. Nothing happens off X.
void ActivateForPlayer(const QWidget& window);

} // namespace ui
