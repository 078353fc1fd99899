#!/usr/bin/env python3
"""Two monitors side by side, the primary on the right (openbox): the greeting centred on the
primary, the playing field over the primary's work area with its three bars in sight and a click
just above its bottom edge reloading, the score box centred on the primary
and over the field after the 61 s game; Alt+F4 on the high-score window ends the program.

    two_monitors.py PROGRAM ARTIFACTS_DIR
"""

from lib import desktops, field_bars, game
from lib.checks import run, wait_for
from lib.session import Session


def centred_on(s, w, monitor):
    return max(map(abs, s.centre_offset(s.window(w.id), monitor))) <= 2


def main(program, artifacts):
    with Session(artifacts) as s:
        primary = desktops.two_monitors_primary_right(s)
        game.write_table(s, game.HIGH_TABLE)
        s.start(program)

        greeting = game.greeting(s)
        wait_for("the greeting centred on the primary monitor", 5,
                 lambda: centred_on(s, greeting, primary))
        s.log(f"greeting {greeting}, frame {s.frame(greeting)}")
        s.screenshot("greeting")
        field, _ = game.enter(s, greeting, primary)
        s.log(f"playing field {field}")
        field_bars.check_field(s, field, "field")

        box = game.score_box(s, field)
        wait_for("the score box centred on the primary monitor", 5,
                 lambda: centred_on(s, box, primary))
        game.check_score_box(s, box, 0)

        table = game.high_score_window(s, box)
        s.screenshot("highscore")
        game.end_with_alt_f4(s, table)


if __name__ == "__main__":
    run(main, __doc__)
