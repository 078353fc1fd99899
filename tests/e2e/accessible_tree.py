#!/usr/bin/env python3
"""Writes down what a screen reader finds of the program: its tree of accessible objects (role,
name, number of children) at the playing field and at the high-score window, through the real
AT-SPI bus on a screen of its own. The boxes are dismissed with Enter, as a player does, so it
reads any build of the program alike.

    accessible_tree.py PROGRAM OUTPUT-FOLDER   (writes tree-field.txt and tree-highscore.txt)
"""

import os
import time

from lib import atspi_bus, game
from lib.checks import run
from lib.session import Session


def main(program, artifacts):
    with Session(artifacts) as s:
        bus = atspi_bus.Bus(s)
        game.write_table(s, game.OPEN_TABLE)
        s.start(program)
        app = bus.application()
        field, _ = game.enter(s, game.greeting(s))
        time.sleep(0.5)  # the field's first tick has not come yet; the tree is read as it is
        lines = bus.dump(app, os.path.join(artifacts, "tree-field.txt"))
        print("\n".join(lines), flush=True)
        # The score box comes 61 s after the greeting went.
        game.high_score_window(s, game.score_box(s, field))
        time.sleep(0.5)
        lines = bus.dump(app, os.path.join(artifacts, "tree-highscore.txt"))
        print("\n".join(lines), flush=True)


if __name__ == "__main__":
    atspi_bus.run_where_gi_is()
    run(main, "usage: accessible_tree.py PROGRAM OUTPUT-FOLDER")
