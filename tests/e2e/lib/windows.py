"""The windows on a session's X screen as the window system has them: where each is, what stacks
above what, the work area, the frames the window manager draws and the properties it keeps.

A part of Session (session.py), which runs xwininfo, xdotool and xprop on its screen.
"""

import re

from .checks import check
from .screen import SCREEN


class Window:
    def __init__(self, wid, name, x, y, width, height, border=0):
        self.id, self.name = wid, name
        self.x, self.y, self.width, self.height = x, y, width, height
        self.border = border  # the X border a window manager that does not frame draws

    def outer(self):
        """Its rectangle with the X border: x, y, width, height (xwininfo gives the border's
        corner already)."""
        return (self.x, self.y, self.width + 2 * self.border, self.height + 2 * self.border)

    def client(self):
        """Its client rectangle on the screen: inside the X border."""
        b = self.border
        return (self.x + b, self.y + b, self.width, self.height)

    def __repr__(self):
        return f"{self.name!r} {self.width}x{self.height}+{self.x}+{self.y} (0x{self.id:x})"


class Windows:
    def window(self, wid):
        """The window as it is now, or None when it is not viewable."""
        info = self.x_out("xwininfo", "-id", str(wid))
        if "IsViewable" not in info:
            return None
        field = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
        name = re.search(r'Window id: \S+ "(.*)"', info)
        return Window(wid, name.group(1) if name else "", field("Absolute upper-left X"),
                      field("Absolute upper-left Y"), field("Width"), field("Height"),
                      field("Border width"))

    def windows(self, name):
        """Visible windows whose whole name is name."""
        found = []
        # dict.fromkeys: once each, as xdotool may list a window twice (under fluxbox)
        for line in dict.fromkeys(self.x_out("xdotool", "search", "--onlyvisible", "--name",
                                             "^" + re.escape(name) + "$").split()):
            w = self.window(int(line))
            if w:
                found.append(w)
        return found

    def ids(self, prop, wid=None):
        """The window ids a property of the window wid (or of the root) lists, in order."""
        where = ["-id", str(wid)] if wid else ["-root"]
        return [int(n, 16) for n in re.findall(r"0x[0-9a-f]+", self.x_out("xprop", *where, prop))]

    def stacking(self):
        """The screen's top-level windows as the X server stacks them, the top one first, each as
        the set of window ids it holds (a frame holds the window it frames)."""
        tops = []
        indent = None
        for line in self.x_out("xwininfo", "-root", "-tree").splitlines():
            found = re.match(r"( *)(0x[0-9a-f]+) ", line)
            if not found:
                continue
            if indent is None:
                indent = len(found.group(1))
            if len(found.group(1)) == indent:
                tops.append(set())
            tops[-1].add(int(found.group(2), 16))
        return tops

    def on_top(self, *windows):
        """Which of windows the X server stacks highest."""
        tops = self.stacking()
        level = lambda w: next((i for i, ids in enumerate(tops) if w.id in ids), len(tops))
        return min(windows, key=level)

    def work_area(self):
        """The work area the window manager publishes; where it publishes none (i3), the
        primary monitor whole, as the program takes it then."""
        numbers = re.findall(r"\d+", self.x_out("xprop", "-root", "_NET_WORKAREA"))
        return tuple(int(n) for n in numbers[:4]) if len(numbers) >= 4 else (0, 0) + SCREEN

    def frame_extents(self, w):
        """The frame the window manager drew around w: left, right, top, bottom. Read from what
        the window manager publishes (_NET_FRAME_EXTENTS), or, where it publishes nothing (weston's
        X window manager), from the frame window it put w in; never assumed, for a frame's size
        follows its theme and the font of its title."""
        numbers = re.findall(r"\d+", self.x_out("xprop", "-id", str(w.id), "_NET_FRAME_EXTENTS"))
        if len(numbers) == 4:
            return tuple(int(n) for n in numbers)
        tree = self.x_out("xwininfo", "-children", "-id", str(w.id))
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)", tree)
        root = re.search(r"Root window id: (0x[0-9a-f]+)", tree)
        framed = parent and root and parent.group(1) != root.group(1)
        frame = self.window(int(parent.group(1), 16)) if framed else None
        check(frame, f"no frame around {w}")
        left, top = w.x - frame.x, w.y - frame.y
        return (left, frame.width - w.width - left, top, frame.height - w.height - top)

    def frame(self, w):
        """The outer rectangle of a framed window: x, y, width, height."""
        left, right, top, bottom = self.frame_extents(w)
        return (w.x - left, w.y - top, w.width + left + right, w.height + top + bottom)

    def close_button(self, w):
        """Where the window manager's close button is on w's frame: the rightmost button of the
        title bar, whose buttons are about as tall as the bar, the frame's top."""
        x, y, width, _ = self.frame(w)
        _, right, top, _ = self.frame_extents(w)
        return x + width - right - top // 2, y + top // 2

    def centre_offset(self, w, area=(0, 0) + SCREEN):
        """How far the middle of w's frame stands from the middle of area (x, y, width, height):
        dx, dy."""
        x, y, width, height = self.frame(w)
        ax, ay, aw, ah = area
        return (x + width / 2 - (ax + aw / 2), y + height / 2 - (ay + ah / 2))
