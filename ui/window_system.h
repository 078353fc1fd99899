#pragma once

#include <string>

namespace ui {

// What the desktop session offers, as its environment tells it.
struct Session {
    std::string QtPlatform = {};     // QT_QPA_PLATFORM, when the user chose one
    std::string WaylandDisplay = {}; // WAYLAND_DISPLAY
    std::string XDisplay = {};       // DISPLAY
    std::string SessionType = {};    // XDG_SESSION_TYPE
};

// The Qt platform the game should run on in such a session, or "" to leave Qt's own choice.
// The program places its own windows (a work-area window over the work area, a framed one at
// its design place: placement.h), which only X gives a client: on a Wayland desktop with
// XWayland it runs there; on Wayland alone it runs as a Wayland client.
std::string PlatformFor(const Session& session);

// Applies that choice to this process's environment, before the application object exists.
void ChooseWindowSystem();

// Whether the game runs as a Wayland client, where the compositor places every window.
bool OnWayland();

} // namespace ui
