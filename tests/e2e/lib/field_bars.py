"""The playing field's three bars, looked for where the window really is on the screen: the
status line in its first rows, the magazine line in the band that ends at its bottom edge, the
high-score line in the band above that; and a click just above that edge, which reloads.

The field's rectangle is the one the window system reports for its window (xwininfo, or the
output where there is no X window), not the one the program asked for: a window manager may
give another, and the bars must be where the player sees the window. Every area here is such a
client rectangle: x, y, width, height on the screen.
"""

import re

from .checks import Failure, wait_for
from .layout import FULL_MAGAZINE, HIGHSCORE_BAR, MAGAZINE_BAR, STATUS_BAR

# Rows a whole stroke of the magazine line spans at the least (its font is 23 px high), where the
# tops of strokes cut off by the screen's edge span a few.
STROKE_ROWS = 12
# The magazine line's strokes and the status line's text stand at the right, the high-score
# line's text at the left: these widths hold all of them, at any field width a test plays.
RIGHT_PART, LEFT_PART = 400, 640
# Where the click that reloads goes: this far above the field's bottom edge, in the magazine
# line, and this far from its right edge, among its strokes.
RELOAD_ABOVE_EDGE, RELOAD_FROM_RIGHT = 5, 100
# A shot into the photograph above the bars, where no gunslinger ever comes (none goes below
# 705 px from the top), to have a magazine to reload.
WASTED_SHOT_ABOVE_BARS = 60


def area_of(s, window):
    """The client rectangle of the field's X window where the window system has it now."""
    return (s.window(window.id) or window).client()


def dark_runs(s, image):
    """How many separate upright strokes (runs of columns holding a dark pixel) a strip shows."""
    width, height, rows = s.pixels(image)
    dark = [any(sum(rows[y][x]) < 3 * 100 for y in range(height)) for x in range(width)]
    return sum(1 for x in range(width) if dark[x] and (x == 0 or not dark[x - 1]))


def dark_rows(s, image):
    """How many rows of a strip hold a dark pixel."""
    _, _, rows = s.pixels(image)
    return sum(1 for row in rows if any(sum(p) < 3 * 100 for p in row))


def strokes(s, area):
    """The shots the magazine line shows now: one stroke each."""
    x, y, width, height = area
    return dark_runs(s, s.grab(x + width - RIGHT_PART, y + height - MAGAZINE_BAR, RIGHT_PART,
                               MAGAZINE_BAR, "magazine"))


def status_line(s, area):
    """What the status line reads now ('Skóre: 10  Čas: 59'), scaled up for tesseract."""
    x, y, width, _ = area
    strip = s.grab(x + width - LEFT_PART, y, LEFT_PART, STATUS_BAR, "status")
    return s.read_text(s.crop(strip, 0, 0, LEFT_PART, STATUS_BAR, "x3", 300))


def bars_read(s, area, label, shots):
    """What is wrong with the bars on a screenshot of the field at area, or None when all three
    are in sight, the magazine line showing shots strokes."""
    x, y, width, height = area
    shot = s.screenshot(label)
    bottom = y + height
    magazine = s.crop(shot, x + width - RIGHT_PART, bottom - MAGAZINE_BAR, RIGHT_PART,
                      MAGAZINE_BAR, "magazine")
    shown, tall = dark_runs(s, magazine), dark_rows(s, magazine)
    if shown != shots or tall < STROKE_ROWS:
        return (f"the band ending at the field's bottom edge (y {bottom}) shows {shown} "
                f"strokes {tall} rows tall, not the magazine line's {shots}")
    status = s.read_text(s.crop(shot, x + width - LEFT_PART, y, LEFT_PART, STATUS_BAR,
                                "status", 300))
    if not re.search(r"k\S*\s*:", status):
        return f"no status line in the field's first {STATUS_BAR} rows: read {status!r}"
    best = s.read_text(s.crop(shot, x, bottom - MAGAZINE_BAR - HIGHSCORE_BAR, LEFT_PART,
                              HIGHSCORE_BAR, "highscore", 300))
    if "ighscore" not in best.lower():
        return f"no high-score line in the band above the magazine line: read {best!r}"
    return None


def check_bars(s, area, label, shots=FULL_MAGAZINE, timeout=15):
    """Waits until the field at area shows all three bars, its magazine line shots strokes."""
    problems = []

    def in_sight():
        problems.append(bars_read(s, area, label, shots))
        return problems[-1] is None

    try:
        wait_for(f"the field's three bars at {area}", timeout, in_sight)
    except Failure:
        raise Failure(problems[-1])
    s.log(f"status, high-score and magazine lines in sight on the field at {area}")


def check_reload(s, area, shots=FULL_MAGAZINE):
    """A click just above the field's bottom edge fills the magazine. A full one is emptied by
    a shot into the photograph first."""
    x, y, width, height = area
    bottom = y + height
    if shots == FULL_MAGAZINE:
        wasted = bottom - MAGAZINE_BAR - HIGHSCORE_BAR - WASTED_SHOT_ABOVE_BARS
        s.click(x + width // 2, wasted)
        shots -= 1
        wait_for(f"the magazine line to show {shots} shots", 5, lambda: strokes(s, area) == shots)
    s.click(x + width - RELOAD_FROM_RIGHT, bottom - RELOAD_ABOVE_EDGE)
    wait_for(f"a click at y {bottom - RELOAD_ABOVE_EDGE} to fill the magazine", 5,
             lambda: strokes(s, area) == FULL_MAGAZINE)
    s.log(f"a click {RELOAD_ABOVE_EDGE} px above the field's bottom edge reloaded")


def check_field(s, window, label, shots=FULL_MAGAZINE):
    """The bars in sight on the field's X window where the window system has it now, and a
    click just above its bottom edge reloading."""
    area = area_of(s, window)
    check_bars(s, area, label, shots)
    check_reload(s, area, shots)
