#!/usr/bin/env python3
"""A panel that comes and goes while the game runs (openbox): a dock with a strut on the top edge
takes 40 px out of the work area, and the playing field stands over the new work area within a
second, its magazine line still on screen; when the panel goes, the field takes the whole screen
again within a second.

    panel.py PROGRAM ARTIFACTS_DIR
"""

import os
import time

import desktops
import xsession
from full_game import MAGAZINE_BAR, dark_runs
from xsession import check, wait_for

PANEL_HEIGHT = 40
WHOLE = (0, 0) + xsession.SCREEN
UNDER_PANEL = (0, PANEL_HEIGHT, xsession.SCREEN[0], xsession.SCREEN[1] - PANEL_HEIGHT)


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
    with xsession.Session(artifacts) as s:
        with open(os.path.join(s.cwd, "skore.dat"), "wb") as f:
            f.write(b"Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,60\r\n")
        s.start(program)
        greeting = wait_for("the greeting", 30, lambda: s.windows("sagebrand"))[0]
        field, _ = s.dismiss_greeting(greeting)
        check((field.x, field.y, field.width, field.height) == WHOLE,
              f"the field does not cover the screen: {field}")

        panel = desktops.Panel(s, "TOP", PANEL_HEIGHT)
        field_over(s, field, UNDER_PANEL, "without the panel's edge")
        # Placed is not yet painted: the field lays its bars out and paints them once the window
        # manager has given it the new size, with the photograph decoded again at that size. That
        # takes tens of milliseconds, but seconds for the sanitizers' build beside other tests, so
        # only the placing is held to its second.
        def magazine_shown():
            magazine = s.grab(xsession.SCREEN[0] - 400, xsession.SCREEN[1] - MAGAZINE_BAR,
                              400, MAGAZINE_BAR, "magazine")
            return dark_runs(s, magazine) == 5

        placed = time.monotonic()
        try:
            wait_for("the magazine line under the panel", 20, magazine_shown)
        except xsession.Failure:
            s.screenshot("panel")
            raise xsession.Failure("the magazine line is not on screen under the panel")
        s.log(f"the magazine line on screen {time.monotonic() - placed:.2f} s after the field was "
              f"placed")

        panel.close()
        field_over(s, field, WHOLE, "back to the whole screen")
        s.screenshot("no-panel")
        s.check_running()
        s.activate(field)
        s.key("alt+F4")
        check(s.wait_exit(10) == 0, "the program did not end normally")


if __name__ == "__main__":
    xsession.run(main, __doc__)
