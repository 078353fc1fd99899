"""The game's steps as a player takes them on an X screen, each written once: the high-score
table it starts from, the greeting and Enter, the shot at target 1, the score on the status
line and in the score box, Return to the high-score window, a name with ADD, and Alt+F4.
"""

import os
import re
import time

from . import field_bars
from .checks import Failure, check, wait_for
from .session import ROOT
from .layout import (ADD_BUTTON, TARGET_LEFT, TARGET_SIZE, TARGET_STEP, TARGET_TICKS,
                     TARGET_TOP, TICK)

# Between two looks for the score box, which comes a minute after Enter: a look runs two X
# tools, and twenty a second for the whole game would cost more processor than the game.
GAME_OVER_POLL = 1
# A table whose every score is above what a test's game makes: no name box after the game.
HIGH_TABLE = [("Eva", 300), ("Ivo", 250), ("Jana", 90), ("Peter", 80), ("Zuzka", 60)]
# A table whose fifth score is below any a game makes: every game opens the name box.
OPEN_TABLE = [("Eva", 300), ("Ivo", 250), ("Ľubo", 90), ("Karol", 80), ("Anna", -1)]
# The table the game ships with.
SHIPPED_TABLE = os.path.join(ROOT, "skore.dat")


def table_bytes(rows):
    """skore.dat as the game writes it: name,score lines in code page 1250, ended with CR LF."""
    return "".join(f"{name},{score}\r\n" for name, score in rows).encode("cp1250")


def table_path(s):
    return os.path.join(s.cwd, "skore.dat")


def write_table(s, rows):
    """The high-score table the game finds in its folder at its start."""
    with open(table_path(s), "wb") as f:
        f.write(table_bytes(rows))


def read_table(s):
    with open(table_path(s), "rb") as f:
        return f.read()


def greeting(s):
    """The greeting, the one window the program shows first, and a small box."""
    found = wait_for("the greeting", 30, lambda: s.windows("sagebrand"))
    check(len(found) == 1, f"one window expected, the greeting: {found}")
    check(found[0].width < 600 and found[0].height < 300, f"not a box: {found[0]}")
    return found[0]


def playing_field(s, area=None):
    """The playing field once it covers area (border included), by default the work area."""
    area = area or s.work_area()
    return wait_for(f"the playing field over {area}", 10,
                    lambda: [w for w in s.windows("sagebrand") if w.outer() == area])[0]


def enter(s, greeting, area=None):
    """Enter on the greeting; returns the playing field once it covers the work area (or area),
    and the moment Enter was sent: the game's clocks start as the greeting closes, so target 1's
    path is timed from then, however long the window manager takes to put the field in place."""
    s.activate(greeting)
    s.key("Return")
    entered = time.monotonic()
    return playing_field(s, area), entered


def boxes(s, field):
    """The program's windows besides the playing field: its boxes."""
    return [w for w in s.windows("sagebrand") if w.id != field.id]


def shoot_target_1(s, field, entered):
    """A click where target 1 is by now, its path timed from Enter on the greeting (entered).
    Aimed at its middle, the click hits it while the game's ticks are within half its width
    (four steps) of the ticks the time since Enter gives, early or late."""
    ticks = int((time.monotonic() - entered) / TICK)
    margin = TARGET_SIZE // 2 // TARGET_STEP
    check(ticks + margin < TARGET_TICKS,
          f"the field came {ticks * TICK:.1f} s after Enter: too late to be sure of target 1")
    x = TARGET_LEFT + TARGET_STEP * ticks + TARGET_SIZE // 2
    s.click(field.x + x, field.y + TARGET_TOP + TARGET_SIZE // 2)
    s.log(f"shot at target 1 at client x {x}, {time.monotonic() - entered:.2f} s after Enter")


def number_after(label, text):
    """The number after label (a pattern) and a colon in a text such as 'Skóre: 10  Čas: 59' or
    'Skore :10', read leniently (O for 0; l, I or | for 1), or None."""
    m = re.search(label + r"\s*:\s*([0-9OoIl|]+)", text)
    return int(m.group(1).translate(str.maketrans("OoIl|", "00111"))) if m else None


def score_in(text):
    """The score a text reads ('Skóre: 10', 'Skore :10'), or None."""
    return number_after(r"k\S*", text)


def check_score_shown(s, field, score):
    """Waits for the status line to show score, which it does at the clock's next second."""
    readings = []

    def shown():
        readings.append(field_bars.status_line(s, field.client()))
        return score_in(readings[-1]) == score

    try:
        wait_for(f"the status line to show the score {score}", 5, shown)
    except Failure:
        raise Failure(f"status line read as {readings[-3:]}")
    s.log(f"status line: {readings[-1]!r}")


def score_box(s, field):
    """The score box, the one box over the field after the game's 61 seconds."""
    found = wait_for("the score box", 75, lambda: boxes(s, field), GAME_OVER_POLL)
    check(len(found) == 1, f"one box expected: {found}")
    return found[0]


def check_score_box(s, box, score):
    """The score box reads score."""
    text = s.window_text(box, "score-box")
    s.log(f"score box {box} reads {text!r}")
    check(score_in(text) == score, f"the score box does not read 'Skore :{score}': {text!r}")


def check_alone(s, field):
    """The playing field is the program's one window: no box over it."""
    windows = s.windows("sagebrand")
    check([w.id for w in windows] == [field.id], f"a window besides the field: {windows}")


def high_score_window(s, box):
    """Return on the score box; the high-score window once it shows."""
    s.activate(box)
    s.key("Return")
    return wait_for("the high-score window", 10, lambda: s.windows("HighScore"))[0]


def add(s, table, name):
    """name typed into the name box (which has the focus) and ADD clicked; returns once the
    game has written skore.dat anew."""
    before = read_table(s)
    s.type(name)
    x, y, width, height = ADD_BUTTON
    s.click(table.x + x + width // 2, table.y + y + height // 2)
    wait_for("skore.dat to be written", 10, lambda: read_table(s) != before)


def check_ended(s):
    """The program ends, with status 0, once its last window is closed."""
    status = s.wait_exit(10)
    s.log(f"the program ended with status {status}")
    check(status == 0, f"exit status {status}")


def end_with_alt_f4(s, window):
    """Alt+F4 on window, the game's own close key: the program ends with status 0."""
    s.activate(window)
    s.key("alt+F4")
    check_ended(s)
