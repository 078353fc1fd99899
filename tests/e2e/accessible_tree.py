#!/usr/bin/env python3
"""Writes down what a screen reader finds of the program: its tree of accessible objects (role,
name, number of children) at the playing field and at the high-score window, through the real
AT-SPI bus on a screen of its own. The boxes are dismissed with Enter, as a player does, so it
reads any build of the program alike.

    accessible_tree.py PROGRAM OUTPUT-FOLDER   (writes tree-field.txt and tree-highscore.txt)
"""

import os
import time

import atspi_bus
import xsession
from xsession import wait_for


def main(program, artifacts):
    with xsession.Session(artifacts) as s:
        bus = atspi_bus.Bus(s)
        s.env = bus.program_environment()
        with open(os.path.join(s.cwd, "skore.dat"), "wb") as f:
            f.write("Eva,300\r\nIvo,250\r\nĽubo,90\r\nKarol,80\r\nAnna,-1\r\n".encode("cp1250"))
        s.start(program)
        app = bus.application()
        greeting = wait_for("the greeting", 30, lambda: s.windows("sagebrand"))[0]
        field, _ = s.dismiss_greeting(greeting)
        time.sleep(0.5)  # the field's first tick has not come yet; the tree is read as it is
        lines = bus.dump(app, os.path.join(artifacts, "tree-field.txt"))
        print("\n".join(lines), flush=True)
        # The score box comes 61 s after the greeting went.
        box = wait_for("the score box", 75,
                       lambda: [w for w in s.windows("sagebrand") if w.id != field.id],
                       xsession.GAME_OVER_POLL)[0]
        s.activate(box)
        s.key("Return")
        wait_for("the high-score window", 10, lambda: s.windows("HighScore"))
        time.sleep(0.5)
        lines = bus.dump(app, os.path.join(artifacts, "tree-highscore.txt"))
        print("\n".join(lines), flush=True)


if __name__ == "__main__":
    atspi_bus.run_where_gi_is()
    xsession.run(main, "usage: accessible_tree.py PROGRAM OUTPUT-FOLDER")
