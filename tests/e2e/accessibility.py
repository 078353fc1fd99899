#!/usr/bin/env python3
"""The game as a screen reader gets it: through the real AT-SPI bus on a screen of its own.

The greeting is an alert, read and dismissed through the bus; the playing field's bars are texts
at their places (the top one a status bar) whose changes are raised as a shot and the clock's
ticks come; target 1 is a named picture at its place, and the targets' coming and going is
raised; the score box is an alert with the score, dismissed through the bus; the high-score
window has its heading, a table whose column headers are the fixed row and whose rows are the
five entries, a name box named by the column it fills; a name typed through the bus's text
interface is saved with ADD pressed through the bus. ADD takes one press a game, so a second
game shows that Enter on the focused ADD presses it.

    accessibility.py PROGRAM ARTIFACTS
"""

import os
import re

from lib import atspi_bus, game
from lib.atspi_bus import describe, find, has_role, name, named, role
from lib.checks import check, run, wait_for
from lib.layout import (HIGHSCORE_BAR, MAGAZINE_BAR, STATUS_BAR, TARGET_LEFT, TARGET_SIZE,
                        TARGET_TOP)
from lib.session import Session

FIRST_STATUS = "Skóre : 0     Čas :60     "
STATUS = re.compile(r"Skóre: (\d+)  Čas: (\d+)     ")
FIRST_MAGAZINE = "I I I I I     "
TARGET1 = "Nahnevaný kovboj v modrom klobúku"


def ranked(rows, entry):
    """The table after ADD: the entry in row 5, then ordered by score, an equal one staying
    below."""
    return sorted(rows[:4] + [entry], key=lambda row: -row[1])


def alert_saying(bus, app, text):
    """The alert whose description or one of whose labels is text, once it is there."""

    def says(n):
        return role(n) == "alert" and (n.get_description() == text or find(
            n, lambda c: role(c) == "label" and name(c) == text))

    return bus.window(app, says, f"an alert saying {text!r}")


def press_ok(bus, alert):
    ok = find(alert, named("push button", "OK"))
    check(ok, f"no OK button in {describe(alert)}: {bus.dump(alert)}")
    bus.press(ok)


def high_score_window(s, bus, app):
    """Waits for the score box, dismisses it through the bus; the high-score window, the score
    and the name box once it shows."""
    box = bus.window(app, lambda n: role(n) == "alert" and find(
        n, lambda c: role(c) == "label" and name(c).startswith("Skore :")), "the score box",
        timeout=75, poll=game.GAME_OVER_POLL)
    text = name(find(box, lambda c: role(c) == "label" and name(c).startswith("Skore :")))
    press_ok(bus, box)
    window = bus.window(app, lambda n: name(n) == "HighScore" and bus.showing(n),
                        "the high-score window")
    edit = wait_for("the name box", 10, lambda: (lambda e: e if e and bus.showing(e) else None)(
        find(window, named("text", "Nick"))))
    return window, text, edit


def file_is(s, entries):
    return game.read_table(s) == game.table_bytes(entries)


def start_game(s, bus, program):
    game.write_table(s, game.OPEN_TABLE)
    s.start(program)
    return bus.application()


def end_game(s):
    """Closes the high-score window with the window manager's close button: the program ends.
    Not with a key: while a client of the bus listens, Qt's bridge holds each key until the bus
    has answered for it, and a key that ends the program leaves its release held, which the
    sanitizers' build reports as Qt's leak at the exit. The other whole games close with keys."""
    table = wait_for("the high-score window on screen", 10, lambda: s.windows("HighScore"))[0]
    s.click(*s.close_button(table))
    game.check_ended(s)


def enter_on_add(s, bus, program):
    """A second game: Enter on ADD, reached with Tab from the name box as a player does."""
    app = start_game(s, bus, program)
    press_ok(bus, alert_saying(bus, app, "Vela stastia !"))
    window, text, edit = high_score_window(s, bus, app)
    score = int(text.split(":")[1])
    add = find(window, named("push button", "ADD"))
    bus.Atspi.EditableText.set_text_contents(edit, "Bob")
    s.activate(wait_for("the high-score window on screen", 10,
                        lambda: s.windows("HighScore"))[0])
    ex, ey, ew, eh = bus.extents(edit)
    s.click(ex + ew // 2, ey + eh // 2)
    wait_for("the name box to hold the focus", 10, lambda: bus.focused(edit))
    s.key("Tab")
    wait_for("ADD to hold the focus", 10, lambda: bus.focused(add))
    s.key("Return")
    wait_for("skore.dat with Bob, after Enter on ADD", 10,
             lambda: file_is(s, ranked(game.OPEN_TABLE, ("Bob", score))))
    s.log("Enter on the focused ADD saved the entry")
    end_game(s)


def main(program, artifacts):
    with Session(artifacts) as s:
        bus = atspi_bus.Bus(s)
        through_bus(s, bus, program, artifacts)
        enter_on_add(s, bus, program)


def through_bus(s, bus, program, artifacts):
    app = start_game(s, bus, program)

    # The greeting, an alert, read and dismissed through the bus.
    greeting = alert_saying(bus, app, "Vela stastia !")
    s.log(f"greeting: {describe(greeting)}")
    press_ok(bus, greeting)
    area = s.work_area()
    field = bus.window(app, lambda n: role(n) == "frame" and bus.showing(n) and find(
        n, has_role("status bar")), "the playing field")
    bus.dump(field, os.path.join(artifacts, "tree-field.txt"))

    # The bars: their texts as painted, their places along the field's edges.
    status = find(field, has_role("status bar"))
    magazine = find(field, named("label", FIRST_MAGAZINE))
    best = find(field, lambda n: role(n) == "label" and name(n).startswith("Highscore"))
    check(magazine and best, f"the bottom bars are missing: {bus.dump(field)}")
    check(name(best) == "Highscore: Eva,300", f"the high-score line reads {name(best)!r}")
    for bar in (status, magazine, best):
        check(bus.text(bar) == name(bar), f"{describe(bar)} has the text {bus.text(bar)!r}")
    first = name(status)
    check(first == FIRST_STATUS or STATUS.fullmatch(first), f"the status line: {first!r}")
    x, y, width, height = area
    places = {
        "status": (bus.extents(status), (x, y, width, STATUS_BAR)),
        "magazine": (bus.extents(magazine), (x, y + height - MAGAZINE_BAR, width,
                                             MAGAZINE_BAR)),
        "best": (bus.extents(best), (x, y + height - MAGAZINE_BAR - HIGHSCORE_BAR, width,
                                     HIGHSCORE_BAR)),
    }
    for bar, (got, expected) in places.items():
        check(got == expected, f"the {bar} bar lies at {got}, expected {expected}")
    s.log(f"bars: {first!r}, {name(magazine)!r}, {name(best)!r}")

    # Target 1, named and placed; it drifts right, so the click goes where the bus says.
    target = find(field, named("image", TARGET1))
    check(target and bus.showing(target), f"target 1 is not showing: {bus.dump(field)}")
    tx, ty, tw, th = bus.extents(target)
    check((tw, th) == (TARGET_SIZE, TARGET_SIZE) and ty == y + TARGET_TOP and
          tx >= x + TARGET_LEFT, f"target 1 lies at {(tx, ty, tw, th)}")
    s.log(f"target 1 at {(tx, ty, tw, th)}")

    # A shot (a hit or, if it moved on, a miss) is followed on the magazine line.
    heard = len(bus.events)
    s.click(tx + tw // 2, ty + th // 2)
    shot = bus.wait_event(
        "the magazine line's change", 10,
        lambda kind, r, n, d: kind == "object:property-change:accessible-name" and
        n.startswith("I I I I ") and n != FIRST_MAGAZINE, heard)
    s.log(f"after the shot the magazine line reads {shot[2]!r}")
    check(bus.text(magazine) == shot[2], "the magazine's text lags its name")

    # The clock's ticks, each raised as the status line's new name.
    seconds = []
    for _ in range(3):
        tick = bus.wait_event(
            "a tick of the clock", 5,
            lambda kind, r, n, d: kind == "object:property-change:accessible-name" and
            r == "status bar" and STATUS.fullmatch(n) and int(STATUS.fullmatch(n)[2]) not in
            seconds, heard)
        seconds.append(int(STATUS.fullmatch(tick[2])[2]))
    check(seconds == sorted(seconds, reverse=True) and seconds[0] - seconds[2] == 2,
          f"the ticks came as {seconds}")
    s.log(f"ticks followed: {seconds}")
    # Targets come and go, each raised.
    shown = bus.wait_event(
        "a target coming or going", 10,
        lambda kind, r, n, d: kind == "object:state-changed:showing" and r == "image", heard)
    s.log(f"heard {shown[2]!r} {'shown' if shown[3] else 'hidden'}")

    # The score box, 61 s after the greeting, read and dismissed through the bus; the
    # high-score window: heading, table, name box, ADD.
    table_window, text, edit = high_score_window(s, bus, app)
    score = int(text.split(":")[1])
    final = STATUS.fullmatch(name(status))
    check(final and int(final[1]) == score and final[2] == "0",
          f"the box reads {text!r}, the status line {name(status)!r}")
    s.log(f"score box: {text!r}")
    bus.dump(table_window, os.path.join(artifacts, "tree-highscore.txt"))
    check(find(table_window, named("heading", "HighScore")), "no heading 'HighScore'")
    grid = find(table_window, has_role("table"))
    Table = bus.Atspi.Table
    check((Table.get_n_rows(grid), Table.get_n_columns(grid)) == (5, 3),
          f"the table has {Table.get_n_rows(grid)} rows, {Table.get_n_columns(grid)} columns")
    headers = [name(Table.get_column_header(grid, c)) for c in range(3)]
    check(headers == ["Poradie", "Nick", "Score"], f"the column headers are {headers}")

    def rows():
        return [[name(Table.get_accessible_at(grid, r, c)) for c in range(3)]
                for r in range(5)]

    def as_rows(entries):
        return [[str(i + 1), n, str(sc)] for i, (n, sc) in enumerate(entries)]

    check(rows() == as_rows(game.OPEN_TABLE), f"the rows read {rows()}")
    s.log(f"table: {headers} {rows()}")

    # A name typed through the text interface, saved with ADD pressed through the bus.
    add = find(table_window, named("push button", "ADD"))
    check(add and bus.showing(add), "ADD is not showing")
    bus.Atspi.EditableText.set_text_contents(edit, "Zuzka")
    check(bus.text(edit) == "Zuzka", f"the name box holds {bus.text(edit)!r}")
    after = ranked(game.OPEN_TABLE, ("Zuzka", score))
    bus.press(add)
    wait_for("skore.dat with Zuzka", 10, lambda: file_is(s, after))
    wait_for("the table read anew", 10, lambda: rows() == as_rows(after))
    s.log(f"added through the bus: {rows()}")

    with open(os.path.join(artifacts, "events.txt"), "w", encoding="utf-8") as f:
        for kind, r, n, d, _ in bus.events:
            f.write(f"{kind} {r} {n!r} {d}\n")
    end_game(s)


if __name__ == "__main__":
    atspi_bus.run_where_gi_is()
    run(main, "usage: accessibility.py PROGRAM ARTIFACTS")
