"""Other desktops on the session's X screen: another window manager in openbox's place, a panel
that takes an edge of the screen, and two monitors.

A test that asks for a desktop this machine does not have (i3, xfwm4, bspwm, herbstluftwm, dwm,
dbus-daemon, xrandr, tkinter missing), or one whose window manager cannot start here, is skipped
with the reason, exit status 77.
"""

import json
import os
import re
import subprocess
import sys
import time

from .checks import CannotRun, Failure, check, require, wait_for
from .screen import SCREEN

# i3 as a player would have it with no bar: its own defaults otherwise. A floating window shows
# over a full-screen one only when it belongs to it (popup_during_fullscreen smart, the default).
I3_CONFIG = """\
# i3 config file (v4)
font pango:monospace 8
floating_modifier Mod1
focus_follows_mouse no
"""


def _manager(s):
    """The window that the running window manager names as its own (EWMH)."""
    found = re.search(r"window id # (0x[0-9a-f]+)",
                      s.x_out("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"))
    return found.group(1) if found else None


def _replace_window_manager(s, name, command, env=None):
    """Starts command in openbox's place and waits until it manages the screen."""
    before = _manager(s)
    log = open(os.path.join(s.artifacts, f"{name}.log"), "wb")
    proc = subprocess.Popen(command, env=env or s.env, stdout=log, stderr=subprocess.STDOUT)
    s.procs.append(proc)
    wait_for(f"{name} to manage the screen", 30,
             lambda: proc.poll() is None and _manager(s) not in (None, before))
    s.log(f"{name} manages the screen")
    return proc


# bspwm with one desktop and nothing else: its defaults otherwise (no key daemon, so no keys).
BSPWMRC = """\
#!/bin/sh
bspc monitor -d I
"""
# The window managers that cannot take the screen over from a running one: the session starts
# them on a screen of their own (Session(window_manager=False)).
ALONE = ("bspwm", "herbstluftwm", "dwm")


def _start_window_manager(s, name, command):
    """Starts command on a screen with no window manager and waits until it manages a window,
    as x-session does for openbox: a window mapped before that may never be managed."""
    if s.x_out("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").count("window id"):
        raise Failure(f"{name} needs a screen with no window manager")
    log = open(os.path.join(s.artifacts, f"{name}.log"), "wb")
    proc = subprocess.Popen(command, env=s.env, stdout=log, stderr=subprocess.STDOUT)
    s.procs.append(proc)
    probe, mapped = None, 0.0

    def end_probe():
        if probe:
            probe.terminate()
            probe.wait(5)

    def managed():
        nonlocal probe, mapped
        if proc.poll() is not None:
            with open(log.name, errors="replace") as f:
                raise CannotRun(f"{name} cannot start here: {f.read().strip()[-300:]!r}")
        if "window id # 0x" in s.x_out("xprop", "-root", "_NET_CLIENT_LIST"):
            return True
        # xev's window, mapped anew every second until the window manager takes one.
        if _manager(s) and time.monotonic() - mapped >= 1:
            end_probe()
            probe = subprocess.Popen(["xev", "-name", "x-session-probe"], env=s.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            mapped = time.monotonic()
        return False

    try:
        wait_for(f"{name} to manage a window", 30, managed)
    finally:
        end_probe()
    wait_for(f"{name} to let the probe window go", 10,
             lambda: "window id # 0x" not in s.x_out("xprop", "-root", "_NET_CLIENT_LIST"))
    s.log(f"{name} manages the screen")
    return proc


def use_bspwm(s):
    require("bspwm", "bspc", "xev")
    config = os.path.join(s.home, "bspwmrc")
    with open(config, "w") as f:
        f.write(BSPWMRC)
    os.chmod(config, 0o755)
    _start_window_manager(s, "bspwm", ["bspwm", "-c", config])
    # The desktop is named once bspwmrc has run.
    wait_for("bspwmrc to run", 10, lambda: s.x_out("bspc", "query", "-D", "--names").split()
             == ["I"])


def use_herbstluftwm(s):
    """herbstluftwm with the rules, keys and theme of its default autostart; its panel needs
    dzen2, which it goes without."""
    require("herbstluftwm", "herbstclient", "xev")
    _start_window_manager(s, "herbstluftwm",
                          ["herbstluftwm", "--autostart", "/etc/xdg/herbstluftwm/autostart"])


def use_dwm(s):
    """dwm as Debian builds it (dwm.default)."""
    require("dwm", "xev")
    _start_window_manager(s, "dwm", ["dwm"])


def dwm_tiled_area(s):
    """What dwm gives its one tiled window: the screen below its bar (dwm publishes no work
    area)."""
    bars = s.x_out("xdotool", "search", "--class", "^dwm$").split()
    check(bars, "no dwm bar on the screen")
    bar = s.window(int(bars[0]))
    check(bar and (bar.x, bar.y) == (0, 0), f"dwm's bar is not along the top: {bar}")
    width, height = SCREEN
    return (0, bar.height, width, height - bar.height)


def use(s, desktop):
    """Puts the named window manager on the session's screen (openbox is there already)."""
    starters = {"i3": use_i3, "xfwm4": use_xfwm4, "bspwm": use_bspwm,
                "herbstluftwm": use_herbstluftwm, "dwm": use_dwm}
    if desktop != "openbox":
        starters[desktop](s)


def use_i3(s):
    require("i3", "i3-msg")
    config = os.path.join(s.home, "i3.config")
    with open(config, "w") as f:
        f.write(I3_CONFIG)
    _replace_window_manager(s, "i3", ["i3", "--replace", "-c", config])


def i3_floats(s, w):
    """Whether i3 holds the window in a floating container (not in a tile)."""
    def find(node, floating):
        if node.get("window") == w.id:
            return floating
        for child in node.get("nodes", []):
            found = find(child, floating)
            if found is not None:
                return found
        for child in node.get("floating_nodes", []):
            found = find(child, True)
            if found is not None:
                return found
        return None

    return bool(find(json.loads(s.x("i3-msg", "-t", "get_tree")), False))


def use_xfwm4(s):
    """xfwm4 with a D-Bus session bus of its own (it will not start without one)."""
    require("xfwm4", "dbus-daemon")
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                           env=s.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    s.procs.append(bus)
    address = bus.stdout.readline().decode().strip()
    check(address, "dbus-daemon gave no address")
    s.env["DBUS_SESSION_BUS_ADDRESS"] = address
    _replace_window_manager(s, "xfwm4", ["xfwm4", "--replace", "--compositor=off"])


def two_monitors_primary_right(s):
    """The screen as two monitors side by side, the primary on the right (Xvfb keeps RandR
    monitors while clients come and go, since the session starts it with -noreset)."""
    require("xrandr")
    width, height = SCREEN
    half = width // 2
    # The primary takes the screen's one output, else Qt sees that output as a third screen.
    s.x("xrandr", "--setmonitor", "left", f"{half}/254x{height}/286+0+0", "none")
    s.x("xrandr", "--setmonitor", "*right", f"{half}/254x{height}/286+{half}+0", "screen")
    listed = s.x_out("xrandr", "--listmonitors")
    s.log(f"monitors: {listed.strip()!r}")
    check(re.search(r"\*right", listed), f"the right monitor is not the primary: {listed!r}")
    return (half, 0, width - half, height)


class Panel:
    """A dock on one edge of the screen: a window of type _NET_WM_WINDOW_TYPE_DOCK with a
    _NET_WM_STRUT_PARTIAL, which the window manager takes out of the work area."""

    def __init__(self, s, edge, height):
        require("xprop", "xwininfo")
        try:
            import tkinter  # noqa: F401  (dock.py draws the panel with it)
        except ImportError:
            raise CannotRun("this Python has no tkinter for the panel")
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(os.path.dirname(__file__), "dock.py"), edge,
             str(height), str(SCREEN[0])],
            env=s.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        s.procs.append(self.proc)
        line = self.proc.stdout.readline().decode().strip()
        check(line.startswith("0x"), f"the panel did not come up: {line!r}")
        self.id = int(line, 16)

    def close(self):
        self.proc.terminate()
        self.proc.wait(5)
