#!/usr/bin/env python3
"""A game without skore.dat, in a real X window: after the greeting two error boxes 'File not
found.' with a stop icon, then the playing field; Alt+F4 on it ends the program normally, and
no skore.dat has been made.

    missing_table.py PROGRAM ARTIFACTS_DIR
"""

import os

from lib import game
from lib.checks import check, run, wait_for
from lib.session import Session


def red_pixels(session, image):
    _, _, rows = session.pixels(image)
    return sum(1 for row in rows for r, g, b in row if r > 150 and g < 90 and b < 90)


def one_box(s, after=None):
    """The one small window of the program, once the box before it (if any) has gone."""
    def probe():
        found = s.windows("sagebrand")
        if len(found) == 1 and found[0].id != (after.id if after else None):
            return found
        return None

    box = wait_for("the next box", 15, probe)[0]
    check(box.width < 600 and box.height < 300, f"not a box: {box}")
    return box


def main(program, artifacts):
    with Session(artifacts) as s:
        s.start(program)

        greeting = one_box(s)
        s.screenshot("greeting")
        s.activate(greeting)
        s.key("Return")

        previous = greeting
        for n in (1, 2):
            box = one_box(s, after=previous)
            shot = s.screenshot(f"error-{n}")
            text = s.read_text(s.crop(shot, box.x, box.y, box.width, box.height, "text", 300),
                               line=False)
            s.log(f"error box {n} {box}: {text!r}")
            check("File not found." in text, f"error box {n} reads {text!r}")
            # The stop icon: a red disc to the left of the text.
            icon = red_pixels(s, s.crop(shot, box.x, box.y, box.width // 3, box.height, "icon"))
            check(icon > 50, f"error box {n} shows no stop icon ({icon} red pixels)")
            s.activate(box)
            s.key("Return")
            previous = box

        field = game.playing_field(s)
        s.log(f"playing field {field}")
        s.screenshot("field")
        check(len(s.windows("sagebrand")) == 1, "a box is still open over the playing field")
        check(not s.windows("HighScore"), "the high-score window opened")
        s.check_running()

        game.end_with_alt_f4(s, field)
        check(not os.path.exists(game.table_path(s)), "skore.dat was made")


if __name__ == "__main__":
    run(main, __doc__)
