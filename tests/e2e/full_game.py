#!/usr/bin/env python3
"""A whole game in a real X window, played with xdotool, on openbox, i3, xfwm4, bspwm,
herbstluftwm or dwm.

The greeting dismissed with Enter; the playing field over the work area; target 1 shot on its path
in the first second (the score shows in the status line and in the table "ADD" writes); the status
line, the high-score line and the magazine line where the window manager really put the field, and a
reload from a click just above its bottom edge (field_bars.py); after 61 seconds the score box, seen
over the field and stacked above it; the high-score window stacked above the field, at 514,187 where
the window manager publishes the frame it draws (i3 and the other tiling ones publish none, or place
a floating window themselves: there it floats above the field), and still above it after two shots
into the field and a click on it; dragged elsewhere with the window manager's move key, it stays
there, above the field, after another shot; for a table whose fifth score is negative the name box
and "ADD"; a name typed, "ADD" clicked, the window closed the way a player closes it there
(openbox's close button; dwm's and herbstluftwm's close key, Alt+Shift+c; Alt+F4, the game's own, on
the others); the program ends with status 0 and skore.dat holds the five expected lines.
On dwm the field is tiled under dwm's bar rather than full screen.

    full_game.py PROGRAM ARTIFACTS_DIR [openbox|i3|xfwm4|bspwm|herbstluftwm|dwm]
"""

import os
import time

from lib import desktops, field_bars, game
from lib.checks import Failure, check, run, wait_for
from lib.layout import ADD_BUTTON, HIGHSCORE_OUTER, NAME_BOX
from lib.session import Session

# The fifth entry is below any score a game can make.
TABLE = [("Jožo", 380), ("Zuzka", 290), ("Ľubo", 5), ("Peťo", 0), ("Anča", -10)]
PLAYER = "Strelec"
EXPECTED = game.table_bytes([("Jožo", 380), ("Zuzka", 290), (PLAYER, 10), ("Ľubo", 5),
                             ("Peťo", 0)])

# Two places on the field well clear of the high-score window and of the bars, for the shots
# after the game: left of the window and below it.
FIELD_SHOTS = ((200, 500), (960, 900))
# The window managers that place a floating window themselves or publish no frame to read its
# outer rectangle by.
OWN_PLACES = ("i3", "bspwm", "herbstluftwm", "dwm")
# Their own close key, where the window manager has one by default.
CLOSE_KEY = {"dwm": "alt+shift+c", "herbstluftwm": "alt+shift+c"}
# The key held to drag a window by any of its points: Alt, or Super on bspwm.
MOVE_KEY = {"bspwm": "super"}
# Where the player drags the high-score window: left and down, clear of the field's shots.
MOVE_BY = (-250, 200)


def check_on_top(s, window, what, field, step):
    """window (what it is) is stacked above the field, by the X server's order, once the window
    manager has had the moment it takes to answer the last input."""
    # Three seconds: far more than a window manager takes to answer a click, even on a
    # loaded machine; a window buried for good stays so.
    try:
        wait_for(f"the {what} above the field {step}", 3,
                 lambda: s.on_top(window, field).id == window.id)
    finally:
        top = what if s.on_top(window, field).id == window.id else "field"
        s.log(f"{step}: the {top} on top")


def main(program, artifacts, desktop="openbox"):
    with Session(artifacts, window_manager=desktop not in desktops.ALONE) as s:
        desktops.use(s, desktop)
        game.write_table(s, TABLE)
        s.start(program)

        # The greeting comes alone.
        greeting = game.greeting(s)
        # Read where it is now: the window manager may still be framing and placing it.
        read = []
        try:
            wait_for("the greeting's text", 10, lambda: read.append(s.window_text(
                s.window(greeting.id) or greeting, "greeting")) or "stastia" in read[-1].lower())
        except Failure:
            pass
        s.log(f"greeting {greeting}: {read[-1]!r}")
        check("stastia" in read[-1].lower(),
              f"the greeting does not read 'Vela stastia !': {read[-1]!r}")
        # The playing field covers the work area.
        # dwm tiles the field under its bar (it would raise a full-screen one over its boxes).
        area = desktops.dwm_tiled_area(s) if desktop == "dwm" else None
        field, entered = game.enter(s, greeting, area)
        s.log(f"playing field {field}, over the work area, "
              f"{time.monotonic() - entered:.2f} s after Enter")
        check(not game.boxes(s, field), "a box is open over the playing field")

        # Target 1, on its path in the first seconds.
        game.shoot_target_1(s, field, entered)
        s.screenshot("shot")

        # The status line counts it at the clock's next second.
        game.check_score_shown(s, field, 10)
        s.screenshot("scored")

        # One shot used; every bar where the field really is, and a click on the magazine line
        # fills it again.
        field_bars.check_field(s, field, "bars", shots=4)
        s.screenshot("reloaded")

        # After 61 seconds, the score box.
        box = game.score_box(s, field)
        s.log(f"score box {time.monotonic() - entered:.1f} s after Enter: {box}")
        check_on_top(s, box, "score box", field, "score box shown")
        game.check_score_box(s, box, 10)

        # The high-score window, where it was designed, with the name box and "ADD".
        table = game.high_score_window(s, box)
        if desktop == "i3":
            check(desktops.i3_floats(s, table), f"i3 does not float {table}")
        if desktop in OWN_PLACES:
            s.log(f"high-score window {table}, floating")
        else:
            # The game fits the window to the frame once the window manager has drawn it.
            outer = [s.frame(table)]
            try:
                wait_for("the high-score window at its place", 5, lambda: outer.append(
                    s.frame(s.window(table.id))) or outer[-1] == HIGHSCORE_OUTER)
            except Failure:
                raise Failure(f"the high-score window is at {outer[-1]}, in a frame of "
                              f"{s.frame_extents(table)} (left, right, top, bottom)")
            table = s.window(table.id)
            s.log(f"high-score window {table}, outer {outer[-1]}")
        check_on_top(s, table, "high-score window", field, "high-score window shown")

        def add_seen(label):
            shot = s.screenshot(label)
            x, y, w, h = ADD_BUTTON
            text = s.read_text(s.crop(shot, table.x + x, table.y + y, w, h, "add", 300))
            check("ADD" in text.upper(), f"no 'ADD' button {label}: read {text!r}")
            return shot

        add_seen("highscore")
        # Shots into the field after the game: the window stays above it.
        for n, (x, y) in enumerate(FIELD_SHOTS, 1):
            s.click(field.x + x, field.y + y)
            check_on_top(s, table, "high-score window", field, f"after shot {n} into the field")
        add_seen("after-shots")
        # A click on the window itself, in the name box.
        s.click(table.x + NAME_BOX[0] + 20, table.y + NAME_BOX[1] + NAME_BOX[3] // 2)
        check_on_top(s, table, "high-score window", field,
                     "after the click on the high-score window")
        add_seen("clicked")

        # The player moves the window; it stays where they put it, above the field, after
        # another shot into the field.
        start = (table.x, table.y)
        s.drag(MOVE_KEY.get(desktop, "alt"), table.x + table.width // 2,
               table.y + table.height // 2, *MOVE_BY)

        def moved():
            w = s.window(table.id)
            # Most of the way at least: where the drag ends is the window manager's to say.
            away = w and all(abs(now - was) > abs(by) // 2
                             for now, was, by in zip((w.x, w.y), start, MOVE_BY))
            return w if away else None

        placed = wait_for("the high-score window moved by the player", 5, moved)
        s.click(field.x + FIELD_SHOTS[0][0], field.y + FIELD_SHOTS[0][1])
        check_on_top(s, table, "high-score window", field, "after a shot, moved")
        table = s.window(table.id)
        check((table.x, table.y) == (placed.x, placed.y),
              f"the window the player moved to {placed} went to {table}")
        s.log(f"moved by the player to {placed}, and stays there")
        # The name box, clicked into.
        s.click(table.x + NAME_BOX[0] + 20, table.y + NAME_BOX[1] + NAME_BOX[3] // 2)
        shot = add_seen("moved")
        x, y, w, h = NAME_BOX
        _, _, rows = s.pixels(s.crop(shot, table.x + x + 3, table.y + y + 3, w - 6, h - 6,
                                     "name-box"))
        white = sum(1 for row in rows for p in row if min(p) >= 250)
        check(white > 0.9 * (w - 6) * (h - 6), "no empty name box where it belongs")

        # A name, "ADD", and the table is written.
        game.add(s, table, PLAYER)
        s.screenshot("added")

        if desktop == "openbox":
            # Closed with the window manager's close button (the rightmost of the title bar).
            s.click(*s.close_button(table))
            game.check_ended(s)
        elif desktop in CLOSE_KEY:
            # The window has the focus since the click on it.
            s.key(CLOSE_KEY[desktop])
            game.check_ended(s)
        else:
            game.end_with_alt_f4(s, table)
        content = game.read_table(s)
        with open(os.path.join(artifacts, "skore.dat"), "wb") as f:
            f.write(content)
        check(content == EXPECTED, f"skore.dat holds {content!r}, expected {EXPECTED!r}")
        s.log("skore.dat holds the five expected lines")


if __name__ == "__main__":
    run(main, __doc__)
