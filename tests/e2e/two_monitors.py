#!/usr/bin/env python3
"""Two monitors side by side, the primary on the right (openbox): the greeting centred on the
primary, the playing field over the primary's work area with its three bars in sight and a click
just above its bottom edge reloading, the score box centred on the primary
and over the field after the 61 s game; Alt+F4 on the high-score window ends the program.

    two_monitors.py PROGRAM ARTIFACTS_DIR
"""

import os

import desktops
import field_bars
import xsession
from full_game import number_after_label
from xsession import check, wait_for


def centred_on(s, w, monitor):
    x, y, width, height = s.frame(w)
    mx, my, mw, mh = monitor
    return abs(x + width / 2 - (mx + mw / 2)) <= 2 and abs(y + height / 2 - (my + mh / 2)) <= 2


def main(program, artifacts):
    with xsession.Session(artifacts) as s:
        primary = desktops.two_monitors_primary_right(s)
        with open(os.path.join(s.cwd, "skore.dat"), "wb") as f:
            f.write(b"Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,60\r\n")
        s.start(program)

        greeting = wait_for("the greeting", 30, lambda: s.windows("sagebrand"))[0]
        wait_for("the greeting centred on the primary monitor", 5,
                 lambda: centred_on(s, s.window(greeting.id), primary))
        s.log(f"greeting {greeting}, frame {s.frame(greeting)}")
        s.screenshot("greeting")
        s.activate(greeting)
        s.key("Return")
        field = wait_for("the playing field over the primary monitor", 10,
                         lambda: [w for w in s.windows("sagebrand")
                                  if (w.x, w.y, w.width, w.height) == primary])[0]
        s.log(f"playing field {field}")
        field_bars.check_field(s, field, "field")

        box = wait_for("the score box", 75,
                       lambda: [w for w in s.windows("sagebrand") if w.id != field.id],
                       xsession.GAME_OVER_POLL)[0]
        wait_for("the score box centred on the primary monitor", 5,
                 lambda: centred_on(s, s.window(box.id), primary))
        text = s.window_text(box, "score-box")
        s.log(f"score box {box}: {text!r}")
        check(number_after_label(text) == 0, f"the score box does not read 'Skore :0': {text!r}")
        s.activate(box)
        s.key("Return")

        table = wait_for("the high-score window", 10, lambda: s.windows("HighScore"))[0]
        s.screenshot("highscore")
        s.activate(table)
        s.key("alt+F4")
        check(s.wait_exit(10) == 0, "the program did not end normally")


if __name__ == "__main__":
    xsession.run(main, __doc__)
