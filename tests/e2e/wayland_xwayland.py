#!/usr/bin/env python3
"""The game on a Wayland desktop with XWayland (weston), started with WAYLAND_DISPLAY and DISPLAY
set and no QT_QPA_PLATFORM, as a desktop starts it: it runs on XWayland.

On weston's headless backend: the greeting is an X window of XWayland's, centred by what weston's
X window manager lets a client know (it tells no frame size, so the client area is centred and
weston's frame hangs off it by its border and title bar).
On weston nested in an X screen, with a seat: the greeting dismissed with Enter; the playing field
full screen over the output with its three bars in sight where XWayland has its window; after game
over the score box and the high-score window, owned by the playing field, whole on the output and
above it; Alt+F4 on the field ends the program with status 0. (A click through weston's nested seat
lands where weston last saw the pointer, which xdotool's moves on the X screen do not reliably
update: the shot behind the high-score window is tried on openbox, desktop_windows.py.)

    wayland_xwayland.py PROGRAM ARTIFACTS_DIR
"""

import os

from lib import field_bars, game
from lib.checks import Failure, check, run, wait_for
from lib.layout import CAPTION
from lib.screen import SCREEN
from lib.weston_session import Weston
from lib.windows import Window

WIDTH, HEIGHT = SCREEN


def greeting_on_xwayland(s, program):
    game.write_table(s, game.HIGH_TABLE)
    s.start(program)
    return game.greeting(s)


def check_centred(s, greeting):
    """Centred by its inside, which weston's frame then moves by at most the frame's side and
    title bar."""
    dx = greeting.x + greeting.width / 2 - WIDTH / 2
    dy = greeting.y + greeting.height / 2 - HEIGHT / 2
    left, right, top, _ = s.frame_extents(greeting)
    s.log(f"greeting {greeting}: its client area {dx:+.0f},{dy:+.0f} off the output's centre, "
          f"in a frame of {left}, {right}, {top} at the left, right and top")
    check(0 <= dx <= max(left, right) and 0 <= dy <= top,
          f"the greeting {greeting} is {dx:+.0f},{dy:+.0f} off the output's centre")


def table_shown(s, table, label):
    """The high-score window's caption read on the output. Mapped is not yet drawn, nor placed:
    on a busy machine weston composites the new window, and tells XWayland where it put it, a
    while after XWayland maps it, so the window and the output are looked at again until the
    caption is there."""
    read, seen = [], [table]

    def caption_read():
        now = s.window(table.id) or table
        seen.append(now)
        shot = s.screenshot(label)
        read.append(s.read_text(s.crop(shot, now.x + CAPTION[0], now.y + CAPTION[1], CAPTION[2],
                                       CAPTION[3], "caption", 200)))
        return shot if "HighScore" in read[-1] else None

    try:
        return wait_for("the high-score window on the output", 15, caption_read)
    except Failure:
        raise Failure(f"the high-score window does not show: read {read[-1]!r} where XWayland "
                      f"last had it, {seen[-1]}")


def main(program, artifacts):
    with Weston(os.path.join(artifacts, "headless"), xwayland=True, headless=True) as s:
        greeting = greeting_on_xwayland(s, program)
        # Without a seat weston's X window manager never tells the box where it is: the box's
        # client area is found on the output, by its face colour.
        def shown():
            found = s.x("convert", s.screenshot("greeting"), "-fill", "black", "+opaque",
                        "#EFEFEF", "-trim", "-format", "%w %h %X %Y", "info:").decode().split()
            width, height, x, y = (int(n) for n in found)
            if (width, height) == (greeting.width, greeting.height):
                return Window(greeting.id, greeting.name, x, y, width, height)
            return None

        check_centred(s, wait_for("the greeting on the output", 15, shown))

    with Weston(os.path.join(artifacts, "seat"), xwayland=True, headless=False) as s:
        greeting = greeting_on_xwayland(s, program)
        s.screenshot("greeting")
        try:
            field = s.seat_key_until("Return", "the playing field", 20, lambda: [
                w for w in s.windows("sagebrand") if (w.x, w.y, w.width, w.height) == (0, 0, WIDTH,
                                                                                       HEIGHT)])[0]
        except Failure:
            # Where the field was left, and in what state, for whoever reads the failure.
            for w in s.windows("sagebrand"):
                s.log(f"{w}: {s.x_out('xprop', '-id', str(w.id), '_NET_WM_STATE').strip()}")
            raise
        state = s.x_out("xprop", "-id", str(field.id), "_NET_WM_STATE")
        check("FULLSCREEN" in state, f"the playing field is not full screen: {state}")
        field_bars.check_bars(s, field_bars.area_of(s, field), "field")
        s.log(f"playing field {field}, full screen, every bar on the output")

        game.score_box(s, field)
        s.screenshot("score-box")
        table = s.seat_key_until("Return", "the high-score window", 20,
                                 lambda: s.windows("HighScore"))[0]
        check(s.ids("WM_TRANSIENT_FOR", table.id) == [field.id],
              "the high-score window is not owned by the playing field")
        check(table.x >= 0 and table.y >= 0 and table.x + table.width <= WIDTH
              and table.y + table.height <= HEIGHT, f"the high-score window {table} is cut off")
        s.log(f"high-score window {table} (weston places owned windows itself)")
        table_shown(s, table, "highscore")

        # weston takes Alt+F4 from its seat for itself (it ends): the key goes to the field.
        s.send_key(field, "alt+F4")
        game.check_ended(s)


if __name__ == "__main__":
    run(main, __doc__)
