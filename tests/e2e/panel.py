#!/usr/bin/env python3
"""A panel that comes and goes while the game runs (openbox): a dock with a strut on the top edge
takes 40 px out of the work area, and the playing field stands over the new work area within a
second, its three bars in sight there and a click just above its bottom edge reloading; when the
panel goes, the field takes the whole screen again within a second, its bars with it.

    panel.py PROGRAM ARTIFACTS_DIR
"""

import time

from lib import desktops, field_bars, game
from lib.checks import check, run, wait_for
from lib.screen import SCREEN
from lib.session import Session

PANEL_HEIGHT = 40
WHOLE = (0, 0) + SCREEN
UNDER_PANEL = (0, PANEL_HEIGHT, SCREEN[0], SCREEN[1] - PANEL_HEIGHT)
PAINTED = 20  # seconds from placed to painted at the most, for the sanitizers' build too


def field_over(s, field, area, what):
    """Waits a second at most, from the moment the work area changed, for the field to cover
    area."""
    wait_for(f"the work area {what}", 10, lambda: s.work_area() == area)
    changed = time.monotonic()
    wait_for(f"the playing field over the work area {what}", 1,
             lambda: (lambda w: w and (w.x, w.y, w.width, w.height) == area)(s.window(field.id)))
    s.log(f"the field is over {area}, {time.monotonic() - changed:.2f} s after the work area "
          f"{what}")


def main(program, artifacts):
    with Session(artifacts) as s:
        game.write_table(s, game.HIGH_TABLE)
        s.start(program)
        field, _ = game.enter(s, game.greeting(s))
        check((field.x, field.y, field.width, field.height) == WHOLE,
              f"the field does not cover the screen: {field}")

        panel = desktops.Panel(s, "TOP", PANEL_HEIGHT)
        field_over(s, field, UNDER_PANEL, "without the panel's edge")
        # Placed is not yet painted: the field lays its bars out and paints them once the window
        # manager has given it the new size, with the photograph decoded again at that size. That
        # takes tens of milliseconds, but seconds for the sanitizers' build beside other tests, so
        # only the placing is held to its second.
        placed = time.monotonic()
        field_bars.check_bars(s, UNDER_PANEL, "panel", timeout=PAINTED)
        s.log(f"the bars on screen {time.monotonic() - placed:.2f} s after the field was placed")
        field_bars.check_reload(s, UNDER_PANEL)

        panel.close()
        field_over(s, field, WHOLE, "back to the whole screen")
        field_bars.check_bars(s, WHOLE, "no-panel", timeout=PAINTED)
        s.check_running()
        game.end_with_alt_f4(s, field)


if __name__ == "__main__":
    run(main, __doc__)
