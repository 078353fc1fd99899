#!/usr/bin/env python3
"""The game on a Wayland desktop without XWayland (weston, nested in an X screen for its seat),
started with WAYLAND_DISPLAY set only: it runs as a Wayland client.

The greeting where weston puts it, its caption whole in Qt's own title bar; Enter; the playing
field full screen over the output, its three bars in sight at the output's edges;
after game over the score box and the high-score window where weston puts them, the table's
caption and header readable on the output. weston's own screenshots show each step.

    wayland_native.py PROGRAM ARTIFACTS_DIR
"""

import time

from lib import field_bars, game
from lib.checks import check, run, wait_for
from lib.layout import GAME_SECONDS
from lib.screen import SCREEN
from lib.weston_session import Weston


def read_all(s, shot, label, wanted):
    """What tesseract reads anywhere on the output, scaled up for the small fonts: as a block of
    text, and where that misses the wanted word (a small box over the photograph, wherever weston
    put it, can be lost in the block), as words scattered anywhere too."""
    image = s.crop(shot, 0, 0, SCREEN[0], SCREEN[1], label, 200)
    text = s.read_text(image, line=False)
    if wanted not in text:
        text += "\n" + s.read_text(image, sparse=True)
    return text


def main(program, artifacts):
    with Weston(artifacts, xwayland=False, headless=False) as s:
        game.write_table(s, game.HIGH_TABLE)
        s.start(program)

        # No X display at all: whatever shows is the program's Wayland windows.
        text = wait_for("the greeting", 30, lambda: (lambda t: t if "stastia" in t else None)(
            read_all(s, s.screenshot("greeting"), "read", "stastia")))
        s.log(f"the output reads {text!r}")
        check("sagebrand" in text, f"the greeting's caption is cut: the output reads {text!r}")
        s.check_running()
        entered = time.monotonic()
        s.seat_key("Return")

        # No X window to ask where it is: a full-screen window is the output.
        field_bars.check_bars(s, (0, 0) + SCREEN, "field")
        s.log("the playing field covers the output, bars and all")

        # The game lasts 61 s; each look at the output takes seconds of a processor's reading, so
        # the looks start shortly before the box can come.
        time.sleep(max(0.0, entered + GAME_SECONDS - 3 - time.monotonic()))
        wait_for("the score box", 120, lambda: "Skore" in read_all(
            s, s.screenshot("score-box"), "read", "Skore"))
        s.seat_key("Return")
        # A look reads the whole output twice, seconds each on a busy machine: time for a few.
        text = wait_for("the high-score window", 45, lambda: (
            lambda t: t if "HighScore" in t and "Poradie" in t else None)(
            read_all(s, s.screenshot("highscore"), "read", "Poradie")))
        s.log(f"the output reads {text!r}")
        s.check_running()


if __name__ == "__main__":
    run(main, __doc__)
