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
// The game places its own windows (the playing field over the work area, the high-score
// window at its design place), which only X gives a client: on a Wayland desktop with
// XWayland it runs there; on Wayland alone it runs as a Wayland client.
std::string PlatformFor(const Session& session);

// Applies that choice to this process's environment, before the application object exists.
void ChooseWindowSystem();

// Whether the game runs as a Wayland client, where the compositor places every window.
bool OnWayland();

} // namespace ui
