/*
 * Picks the Qt platform from the session's environment variables and writes it back to the
 * environment for Qt to read.
 */
#include "ui/window_system.h"

#include <QGuiApplication>

#include <cstdlib>

namespace ui {

std::string PlatformFor(const Session& session) {
    if (!session.QtPlatform.empty())
        return ""; // the user's own choice stands
    const bool wayland = !session.WaylandDisplay.empty() || session.SessionType == "wayland";
    if (!wayland)
        return "";
    // With WAYLAND_DISPLAY=wayland-0 and DISPLAY=:0 this gives xcb; with DISPLAY unset the result
    // is wayland.
    if (!session.XDisplay.empty())
        return "xcb";
    return "wayland";
}

void ChooseWindowSystem() {
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        // getenv returns null for an unset variable, and std::string must not be built from null.
        return std::string(value ? value : "");
    };
    const std::string platform =
        PlatformFor({variable("QT_QPA_PLATFORM"), variable("WAYLAND_DISPLAY"), variable("DISPLAY"),
                     variable("XDG_SESSION_TYPE")});
    if (!platform.empty())
        ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
}

bool OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace ui
