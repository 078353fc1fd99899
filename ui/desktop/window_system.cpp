#include "ui/desktop/window_system.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace ui {

std::string PlatformFor(const Session& session) {
    if (!session.QtPlatform.empty())
        return ""; // the user's own choice stands
    const bool wayland = !session.WaylandDisplay.empty() || session.SessionType == "wayland";
    if (!wayland)
        return "";
    if (!session.XDisplay.empty())
        return "xcb";
    return "wayland";
}

void ChooseWindowSystem() {
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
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

namespace {

// A reply of xcb's, freed with free() as xcb asks.
template <typename Reply> using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* x, const char* name) {
    const XReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The whole value of a property of window, when it has the type asked for.
std::string Property(xcb_connection_t* x, xcb_window_t window, xcb_atom_t property,
                     xcb_atom_t type) {
    // Longer than any name a window manager gives itself, in 32-bit units as xcb counts.
    constexpr uint32_t kLongest = 256;
    const XReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, property, type, 0, kLongest),
                               nullptr),
        &std::free);
    if (!reply || reply->type != type)
        return "";
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       size_t(xcb_get_property_value_length(reply.get())));
}

// Qt's own connection to the X server; nullptr off X.
xcb_connection_t* Connection() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The screen's root window, where a window manager listens for requests.
xcb_window_t Root(xcb_connection_t* x) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

std::string ReadWindowManagerName() {
    xcb_connection_t* x = Connection();
    if (!x)
        return "";
    const xcb_window_t root = Root(x);
    if (root == XCB_WINDOW_NONE)
        return "";
    const std::string check =
        Property(x, root, Atom(x, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.size() != sizeof(xcb_window_t))
        return "";
    xcb_window_t manager = 0;
    std::memcpy(&manager, check.data(), sizeof manager);
    return Property(x, manager, Atom(x, "_NET_WM_NAME"), Atom(x, "UTF8_STRING"));
}

} // namespace

std::string WindowManagerName() {
    static const std::string name = ReadWindowManagerName();
    return name;
}

void ActivateForPlayer(const QWidget& window) {
    xcb_connection_t* x = Connection();
    if (!x || !window.windowHandle())
        return;
    constexpr uint32_t kFromPager = 2; // the source indication of a request for the user
    xcb_client_message_event_t request = {};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = xcb_window_t(window.winId());
    request.type = Atom(x, "_NET_ACTIVE_WINDOW");
    request.data.data32[0] = kFromPager;
    request.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x, 0, Root(x),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(x);
}

} // namespace ui
