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
import re
import time

import desktops
import field_bars
import xsession
# The bars' heights and the strokes' count, which the other games take from here too.
from field_bars import MAGAZINE_BAR, STATUS_BAR, dark_runs  # noqa: F401
from xsession import Failure, check, wait_for

# code page 1250, CR LF: the fifth entry is below any score a game can make
TABLE = "Jožo,380\r\nZuzka,290\r\nĽubo,5\r\nPeťo,0\r\nAnča,-10\r\n".encode("cp1250")
PLAYER = "Strelec"
EXPECTED = f"Jožo,380\r\nZuzka,290\r\n{PLAYER},10\r\nĽubo,5\r\nPeťo,0\r\n".encode("cp1250")

# Target 1 starts at client (504,288), 81x81, and moves 10 px right every 100 ms for 20 ticks.
TARGET_LEFT, TARGET_TOP, TARGET_SIZE, TARGET_STEP, TARGET_TICKS = 504, 288, 81, 10, 20
HIGHSCORE_OUTER = (514, 187, 273, 300)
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
NAME_BOX = (24, 224, 121, 25)  # client rectangles of the high-score window
ADD_BUTTON = (152, 224, 75, 25)


def shoot_target_1(s, field, entered):
    """A click where target 1 is by now, its path timed from Enter on the greeting (entered).
    Aimed at its middle, the click hits it while the game's ticks are within half its width
    (four steps) of the ticks the time since Enter gives, early or late."""
    ticks = int((time.monotonic() - entered) / 0.1)
    margin = TARGET_SIZE // 2 // TARGET_STEP
    check(ticks + margin < TARGET_TICKS,
          f"the field came {ticks / 10:.1f} s after Enter: too late to be sure of target 1")
    x = TARGET_LEFT + TARGET_STEP * ticks + TARGET_SIZE // 2
    s.click(field.x + x, field.y + TARGET_TOP + TARGET_SIZE // 2)
    s.log(f"shot at target 1 at client x {x}, {time.monotonic() - entered:.2f} s after Enter")


def number_after_label(text):
    """The first number in a text such as 'Skóre: 10  Čas: 59' or 'Skore :10', read leniently
    (O for 0, l or I for 1), or None."""
    m = re.search(r"k\S*\s*:\s*([0-9OoIl|]+)", text)
    if not m:
        return None
    digits = m.group(1).translate(str.maketrans("OoIl|", "00111"))
    return int(digits)


def small_boxes(s, main):
    return [w for w in s.windows("sagebrand") if not main or w.id != main.id]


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
    with xsession.Session(artifacts, window_manager=desktop not in desktops.ALONE) as s:
        desktops.use(s, desktop)
        with open(os.path.join(s.cwd, "skore.dat"), "wb") as f:
            f.write(TABLE)
        s.start(program)

        # The greeting comes alone.
        greeting = wait_for("the greeting", 30, lambda: s.windows("sagebrand"))
        check(len(greeting) == 1, f"one window expected, the greeting: {greeting}")
        greeting = greeting[0]
        check(greeting.width < 600 and greeting.height < 300, f"not a box: {greeting}")
        shot = s.screenshot("greeting")
        text = s.read_text(s.crop(shot, greeting.x, greeting.y, greeting.width, greeting.height,
                                  "text", 300), line=False)
        s.log(f"greeting {greeting}: {text!r}")
        check("stastia" in text.lower(), f"the greeting does not read 'Vela stastia !': {text!r}")
        # The playing field covers the work area.
        # dwm tiles the field under its bar (it would raise a full-screen one over its boxes).
        area = desktops.dwm_tiled_area(s) if desktop == "dwm" else None
        field, entered = s.dismiss_greeting(greeting, area)
        s.log(f"playing field {field}, over the work area, "
              f"{time.monotonic() - entered:.2f} s after Enter")
        check(not small_boxes(s, field), "a box is open over the playing field")

        # Target 1, on its path in the first seconds.
        shoot_target_1(s, field, entered)
        s.screenshot("shot")

        # The status line counts it at the clock's next second.
        readings = []

        def score_shown():
            strip = s.grab(field.x + field.width - 640, field.y, 640, STATUS_BAR, "status")
            text = s.read_text(s.crop(strip, 0, 0, 640, STATUS_BAR, "x3", 300))
            readings.append(text)
            return number_after_label(text) == 10

        try:
            wait_for("the status line to show the score 10", 5, score_shown)
        except Failure:
            raise Failure(f"status line read as {readings[-3:]}")
        s.log(f"status line: {readings[-1]!r}")
        s.screenshot("scored")

        # One shot used; every bar where the field really is, and a click on the magazine line
        # fills it again.
        field_bars.check_field(s, field, "bars", shots=4)
        s.screenshot("reloaded")

        # After 61 seconds, the score box.
        box = wait_for("the score box", 75, lambda: small_boxes(s, field),
                       xsession.GAME_OVER_POLL)
        check(len(box) == 1, f"one box expected: {box}")
        box = box[0]
        s.log(f"score box {time.monotonic() - entered:.1f} s after Enter: {box}")
        check_on_top(s, box, "score box", field, "score box shown")
        text = s.window_text(box, "score-box")
        s.log(f"score box reads {text!r}")
        check(number_after_label(text) == 10, f"the score box does not read 'Skore :10': {text!r}")
        s.activate(box)
        s.key("Return")

        # The high-score window, where it was designed, with the name box and "ADD".
        table = wait_for("the high-score window", 10, lambda: s.windows("HighScore"))[0]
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
        s.type(PLAYER)
        s.click(table.x + ADD_BUTTON[0] + ADD_BUTTON[2] // 2,
                table.y + ADD_BUTTON[1] + ADD_BUTTON[3] // 2)
        path = os.path.join(s.cwd, "skore.dat")

        def written():
            with open(path, "rb") as f:
                return f.read() != TABLE

        wait_for("skore.dat to be written", 10, written)
        s.screenshot("added")

        if desktop == "openbox":
            # Closed with the window manager's close button (the rightmost of the title bar).
            s.click(*s.close_button(table))
        elif desktop in CLOSE_KEY:
            # The window has the focus since the click on it.
            s.key(CLOSE_KEY[desktop])
        else:
            s.activate(table)
            s.key("alt+F4")
        status = s.wait_exit(10)
        s.log(f"the program ended with status {status}")
        check(status == 0, f"exit status {status}")
        with open(path, "rb") as f:
            content = f.read()
        with open(os.path.join(artifacts, "skore.dat"), "wb") as f:
            f.write(content)
        check(content == EXPECTED, f"skore.dat holds {content!r}, expected {EXPECTED!r}")
        s.log("skore.dat holds the five expected lines")


if __name__ == "__main__":
    xsession.run(main, __doc__)
