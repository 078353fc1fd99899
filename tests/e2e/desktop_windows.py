#!/usr/bin/env python3
"""The program's windows on a desktop (Xvfb, openbox), started with a command line it must ignore.

`sagebrand -platform bogus -reverse` plays as `sagebrand` does: the greeting centred on the screen
within 2 px; the playing field over the work area, target 1 shot and counted. After game over the
high-score window stands at 514,187, owned by the playing field (WM_TRANSIENT_FOR), so that a task
list shows one entry for the program; its grid lines come every 25 px down and every 65 px across,
left to right. A reload and a shot into the photograph are taken by the playing field (the magazine
line) and leave the high-score window above it (the stacking order, and a screenshot of the table).
Three moves and resizes by the window manager stay as the player made them. Alt+F4 ends the
program with status 0, skore.dat untouched.

    desktop_windows.py PROGRAM ARTIFACTS_DIR
"""

import time

from lib import field_bars, game
from lib.checks import Failure, check, run, wait_for
from lib.layout import CAPTION, GRID, HIGHSCORE_OUTER, MAGAZINE_BAR
from lib.session import Session

# Where the player puts the high-score window: client x, y, width, height.
MOVES = [(100, 120, 300, 330), (1250, 600, 420, 380), (700, 80, 290, 310)]


def task_list(s):
    """The windows a task bar shows: managed, not owned by another, not asking to be left out."""
    return [w for w in s.ids("_NET_CLIENT_LIST")
            if not s.ids("WM_TRANSIENT_FOR", w)
            and "SKIP_TASKBAR" not in s.x_out("xprop", "-id", str(w), "_NET_WM_STATE")]


def grey_lines(session, image, down):
    """Where a strip one pixel wide (down) or high shows grid-line grey, in order."""
    width, height, rows = session.pixels(image)
    line = [rows[y][0] for y in range(height)] if down else rows[0]
    return [i for i, (r, g, b) in enumerate(line) if r == g == b and 150 <= r <= 215]


def check_pitch(lines, count, pitch, what):
    """The grid's frame first, then a line after each cell of `pitch - 1` pixels."""
    check(len(lines) >= count + 1, f"{what}: grid lines at {lines}")
    frame = lines[0]
    expected = [frame + pitch * k for k in range(1, count + 1)]
    check(lines[1:count + 1] == expected, f"{what}: lines at {lines}, expected {expected}")


def main(program, artifacts):
    with Session(artifacts) as s:
        game.write_table(s, game.HIGH_TABLE)
        s.start(program, "-platform", "bogus", "-reverse")

        # The greeting, centred once the window manager has framed it.
        greeting = game.greeting(s)
        try:
            wait_for("the greeting to stand centred", 5,
                     lambda: max(map(abs, s.centre_offset(s.window(greeting.id)))) <= 2)
        except Failure:
            raise Failure(f"the greeting's frame {s.frame(greeting)} is "
                          f"{s.centre_offset(greeting)} off the screen's centre")
        s.log(f"greeting {greeting}, frame {s.frame(greeting)}")
        s.screenshot("greeting")
        # It plays: the field over the work area, target 1 shot and counted.
        field, entered = game.enter(s, greeting)
        game.shoot_target_1(s, field, entered)
        game.check_score_shown(s, field, 10)
        s.log(f"playing field {field}: target 1 hit")

        # Game over: the score box, then the high-score window.
        table = game.high_score_window(s, game.score_box(s, field))
        wait_for("the high-score window at its place", 5,
                 lambda: s.frame(s.window(table.id)) == HIGHSCORE_OUTER)
        table = s.window(table.id)
        s.log(f"high-score window {table}, outer {s.frame(table)}")

        # Owned by the playing field: one entry for the program.
        check(s.ids("WM_TRANSIENT_FOR", table.id) == [field.id],
              f"the high-score window's owner is {s.ids('WM_TRANSIENT_FOR', table.id)}, "
              f"not the playing field 0x{field.id:x}")
        entries = task_list(s)
        check(entries == [field.id], f"task-list entries: {[hex(w) for w in entries]}")

        # The grid as designed, left to right, each strip clear of the cells' text.
        shot = s.screenshot("highscore")
        gx, gy = table.x + GRID[0], table.y + GRID[1]
        check_pitch(grey_lines(s, s.crop(shot, gx + 65 + 40, gy, 1, GRID[3], "grid-down"), True),
                    6, 25, "down column 1")
        check_pitch(grey_lines(s, s.crop(shot, gx, gy + 2 * 25 + 20, GRID[2], 1, "grid-across"),
                               False), 3, 65, "across row 2")
        header = s.read_text(s.crop(shot, gx, gy, 66, 26, "header", 300))
        check("Poradie" in header, f"the first column's header reads {header!r}")

        # The playing field takes a reload and a shot behind the high-score window, which stays
        # above it.
        def above():
            stacking = s.ids("_NET_CLIENT_LIST_STACKING")
            return stacking.index(table.id) > stacking.index(field.id)

        area = field.client()
        s.click(field.x + field.width - 100, field.y + field.height - MAGAZINE_BAR // 2)
        wait_for("the magazine line to show 5 shots", 5, lambda: field_bars.strokes(s, area) == 5)
        s.click(field.x + field.width - 70, field.y + field.height - 100)  # the photograph
        wait_for("the magazine line to show 4 shots", 5, lambda: field_bars.strokes(s, area) == 4)
        check(above(), "the high-score window went below the playing field")
        shot = s.screenshot("shot-behind")
        caption = s.read_text(s.crop(shot, table.x + CAPTION[0], table.y + CAPTION[1], CAPTION[2],
                                     CAPTION[3], "caption", 200))
        check("HighScore" in caption, f"the high-score window is hidden: read {caption!r}")
        s.log("a reload and a shot behind the high-score window, which stays above")
        # Moved and resized by the window manager: where the player puts it, it stays.
        for n, (x, y, width, height) in enumerate(MOVES, 1):
            s.x("xdotool", "windowmove", str(table.id), str(x), str(y))
            s.x("xdotool", "windowsize", str(table.id), str(width), str(height))
            wanted = (x, y, width, height)
            where = lambda: (lambda w: (w.x, w.y, w.width, w.height) if w else None)(
                s.window(table.id))
            wait_for(f"move {n} to take effect", 5, lambda: where() == wanted)
            # It is not put back: watch it for a while.
            watch_until = time.monotonic() + 1.5
            while time.monotonic() < watch_until:
                check(where() == wanted, f"after move {n} to {wanted} it went to {where()}")
                time.sleep(0.1)
            s.screenshot(f"moved-{n}")
            s.log(f"move {n}: stays at {wanted}")

        game.end_with_alt_f4(s, table)
        check(game.read_table(s) == game.table_bytes(game.HIGH_TABLE), "skore.dat changed")


if __name__ == "__main__":
    run(main, __doc__)
