// Which window system the game chooses for the desktop session it is started in.
#include "ui/desktop/window_system.h"

#include <gtest/gtest.h>

namespace {

struct SessionCase {
    // Becomes the case's name in gtest, so it must be unique in the table and free of spaces and
    // punctuation.
    const char* what;
    // Designated initializers have to follow the order in which Session declares its fields; those
    // left out keep their defaults.
    ui::Session session;
    const char* platform; // "" leaves Qt's own choice
};

class WindowSystem : public ::testing::TestWithParam<SessionCase> {};

TEST_P(WindowSystem, IsXWhereverXIsThereAndWaylandOnlyWithoutIt) {
    EXPECT_EQ(ui::PlatformFor(GetParam().session), GetParam().platform);
}

// An X display beside a sign of Wayland gives "xcb", and Wayland without X gives "wayland". With X
// alone, or with QtPlatform set, the answer is empty, whatever else the session holds.
INSTANTIATE_TEST_SUITE_P(
    Sessions, WindowSystem,
    ::testing::Values(
        SessionCase{"X", {.XDisplay = ":0"}, ""},
        SessionCase{
            "WaylandWithXWayland", {.WaylandDisplay = "wayland-0", .XDisplay = ":1"}, "xcb"},
        SessionCase{
            "WaylandSessionWithXWayland", {.XDisplay = ":1", .SessionType = "wayland"}, "xcb"},
        SessionCase{"WaylandAlone", {.WaylandDisplay = "wayland-0"}, "wayland"},
        SessionCase{"WaylandSessionAlone", {.SessionType = "wayland"}, "wayland"},
        SessionCase{"XSessionType", {.XDisplay = ":0", .SessionType = "x11"}, ""},
        SessionCase{"UsersChoiceStands",
                    {.QtPlatform = "wayland", .WaylandDisplay = "wayland-0", .XDisplay = ":1"},
                    ""},
        SessionCase{"UsersOffscreen", {.QtPlatform = "offscreen", .WaylandDisplay = "w"}, ""},
        SessionCase{"Nothing", {}, ""}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
