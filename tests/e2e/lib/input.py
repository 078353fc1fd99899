"""What a player does on a session's X screen: keys, clicks, drags and typing, through xdotool.

A part of Session (session.py), which runs the tools on its screen.
"""


class Input:
    def activate(self, w):
        self.x("xdotool", "windowactivate", "--sync", str(w.id))

    def key(self, *keys):
        self.x("xdotool", "key", "--clearmodifiers", *keys)

    def click(self, x, y):
        self.x("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")

    def point_at(self, x, y):
        """Moves the pointer to (x, y) without a click. xdotool's --sync waits for the pointer to
        move, and never returns when it is there already, so it first goes one pixel aside."""
        self.x("xdotool", "mousemove", "--sync", str(x), str(y + 1))
        self.x("xdotool", "mousemove", "--sync", str(x), str(y))

    def drag(self, modifier, x, y, dx, dy):
        """Drags from x, y by about dx, dy with modifier held, the way a player moves a window
        with the window manager's move key. The pointer goes in steps a tenth of a second apart,
        as a hand moves it: a window manager may take no more than one motion of a drag per
        frame (dwm, 60 a second), and may read where the drag starts only once it has the press."""
        steps = 4  # a few, as a hand moves; each one a motion the window manager takes
        moves = []
        for i in range(1, steps + 1):
            moves += ["sleep", "0.1", "mousemove", "--sync", str(x + dx * i // steps),
                      str(y + dy * i // steps)]
        self.x("xdotool", "keydown", modifier, "mousemove", "--sync", str(x), str(y),
               "mousedown", "1", *moves, "sleep", "0.1", "mouseup", "1", "keyup", modifier)

    def type(self, text):
        self.x("xdotool", "type", "--delay", "30", text)
