#!/usr/bin/env python3
"""Prints the table of one scripts/bench run, from the files it left in a folder:

    field.json          Google Benchmark's JSON output of field_bench (with repetitions)
    minimal.txt         screen_probe lines for a bare Qt program showing the greeting's box
    flat.txt            the same for the game with a flat 16x16 picture for its photograph
    game-at-once.txt    the game, greeting dismissed as soon as it shows
    game-later.txt      the game, greeting dismissed one second after it shows
    floor-*.txt         the same for the floor program
    cpu.txt             the game over 20 s of play (cpu_percent, peak_rss_mb, rss_mb), per run
    floor-cpu.txt       the floor over 20 s of play
    cpu-2x.txt, floor-cpu-2x.txt   both on 3840x2160 at QT_SCALE_FACTOR=2
    sound-game.txt, sound-floor.txt     sound_probe lines (onset_ms) of the game and of the
                        stream already open (sound_floor), and how many releases went unheard
    maps-game-N.txt, maps-floor-N.txt   their mappings with 1 MiB or more resident, per run
    load-before.txt, load-after.txt     uptime at the start and the end
    mapped-box-LOAD.txt, mapped-game-LOAD.txt   feel_probe: a bare Qt box's and the game's
                        greeting window mapped (LOAD quiet, or loaded: two spinning processes)
    shots-game-LOAD.txt, shots-floor-LOAD.txt   a release to the repaint: hit, misses, reloads
    shots-floor-sound-LOAD.txt   the same for the floor playing the game's sounds
    clock-LOAD.txt      the gunslingers' step intervals and the game's length
    burst-game-LOAD.txt, burst-floor-LOAD.txt   burst_probe: each burst's answers by kind
                        beside those due, after the machine's load (load=) when it began

Every figure is a median (of the repetitions, or of the runs), the spread in brackets.

    report.py FOLDER
"""

import json
import math
import os
import statistics
import sys


def benchmarks(path):
    """Median real time in ms of each benchmark, by its name without the aggregate suffix."""
    with open(path) as f:
        data = json.load(f)
    unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    medians = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["real_time"] * unit[b["time_unit"]]
    return medians


def probe(path):
    """The values a probe printed over all runs, by name."""
    values = {}
    with open(path) as f:
        for line in f:
            if "=" in line:
                name, value = line.strip().split("=", 1)
                values.setdefault(name, []).append(float(value))
    return values


def ms(value):
    if value < 0.1:
        return f"{value * 1000:.1f} µs"
    if value < 10:
        return f"{value:.2f} ms"
    return f"{value:.0f} ms"


def spread(values, unit=ms):
    if len(values) == 1:
        return unit(values[0])
    return f"{unit(statistics.median(values))} ({unit(min(values))}–{unit(max(values))}, n={len(values)})"


def percent(v):
    return f"{v:.2f} %"


def mib(v):
    return f"{v:.1f} MiB"


def main(folder):
    rows = []

    def row(measure, ours, against="", ratio="", goal="", met=None):
        mark = "" if met is None else ("yes" if met else "**no**")
        rows.append((measure, ours, against, ratio, goal, mark))

    def read(name):
        return probe(os.path.join(folder, name))

    if os.path.exists(os.path.join(folder, "field.json")):
        before_feel(folder, row, read)
    for load in ("quiet", "loaded"):
        if os.path.exists(os.path.join(folder, f"clock-{load}.txt")):
            feel(load, row, read)
        if os.path.exists(os.path.join(folder, f"burst-game-{load}.txt")):
            bursts(folder, load, row)

    header = ("Measure", "Sagebrand", "Compared with", "Ratio", "Goal", "Met")
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for r in rows:
        print("| " + " | ".join(r) + " |")

    for who in ("game", "floor"):
        path = os.path.join(folder, f"maps-{who}-1.txt")
        if os.path.exists(path):
            print(f"\nMappings of the {who} with 1 MiB or more resident after 20 s of play:")
            with open(path) as f:
                for line in f:
                    print("    " + line.rstrip())
    for when in ("before", "after"):
        path = os.path.join(folder, f"load-{when}.txt")
        if os.path.exists(path):
            with open(path) as f:
                print(f"\nLoad {when}: {f.read().strip()}")


def percentile(values, p):
    """The value below which p % of them lie (nearest rank)."""
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, math.ceil(p / 100 * len(ordered)) - 1))]


def step_spread(steps):
    """The median and p1–p99 of step intervals, with their range and count."""
    return (f"p50 {ms(statistics.median(steps))}, p1–p99 {percentile(steps, 1):.1f}–"
            f"{percentile(steps, 99):.1f} ms ({min(steps):.1f}–{max(steps):.1f} ms, "
            f"n={len(steps)})")


def feel(load, row, read):
    """The rows of what a player feels, quiet or loaded."""
    where = "quiet" if load == "quiet" else "two CPUs kept busy"
    game, floor = read(f"shots-game-{load}.txt"), read(f"shots-floor-{load}.txt")
    for who, shots in (("game", game), ("floor", floor)):
        if "hit_missed" in shots:  # the program answered after the gunslinger had walked away
            print(f"{load}: {len(shots['hit_missed'])} of the {who}'s hits missed", file=sys.stderr)
        if "hit_again" in shots:  # timed before another gunslinger came to the same row
            print(f"{load}: {len(shots['hit_again'])} of the {who}'s hits followed by another "
                  "gunslinger in their row", file=sys.stderr)
        if "failed" in shots:  # starts the probe could not time, left out
            print(f"{load}: {len(shots['failed'])} of the {who}'s starts not timed", file=sys.stderr)
    for kind, what in (("miss", "a miss (the magazine line)"), ("reload", "a reload"),
                       ("hit", "a hit (the gunslinger gone)")):
        ours, theirs = game[f"{kind}_ms"], floor[f"{kind}_ms"]
        for p in (50, 99):
            o, f = percentile(ours, p), percentile(theirs, p)
            row(f"Release → screen, {what}, p{p}, {where}",
                f"{ms(o)} ({ms(min(ours))}–{ms(max(ours))}, n={len(ours)})",
                f"floor {ms(f)} ({ms(min(theirs))}–{ms(max(theirs))}, n={len(theirs)})",
                f"+{o - f:.2f} ms" if o >= f else f"{o - f:.2f} ms", "≤ floor + 2 ms",
                o <= f + 2)
    try:  # the floor playing the game's sounds, the game's way
        floor_sound = read(f"shots-floor-sound-{load}.txt")
    except FileNotFoundError:
        floor_sound = None
    if floor_sound:
        for kind, what in (("miss", "a miss"), ("reload", "a reload"), ("hit", "a hit")):
            ours, theirs = game[f"{kind}_ms"], floor_sound[f"{kind}_ms"]
            o, f = percentile(ours, 99), percentile(theirs, 99)
            row(f"Release → screen, {what}, p99, {where}, beside the floor with sound",
                f"{ms(o)} (n={len(ours)})", f"floor with sound {ms(f)} (n={len(theirs)})",
                f"{o - f:+.2f} ms", "≤ floor + 2 ms", o <= f + 2)
    late = game.get("late_whole", [])
    if late:
        floor_late = floor.get("late_whole", [])
        row(f"Field's first frame without its photograph (drawn whole again later), {where}",
            f"{sum(1 for v in late if v)} of {len(late)} starts",
            f"floor {sum(1 for v in floor_late if v)} of {len(floor_late)}", "", "none",
            not any(late))
    clock = read(f"clock-{load}.txt")
    steps = clock["step_ms"]
    low, high = percentile(steps, 1), percentile(steps, 99)
    try:
        floor_steps = read(f"clock-floor-{load}.txt")["step_ms"]
    except FileNotFoundError:  # a folder without the floor's steps: the game's alone
        floor_steps = []
    row(f"Gunslingers' step interval on screen, {where}", step_spread(steps),
        f"floor {step_spread(floor_steps)}" if floor_steps else "", "", "100 ± 5 ms at p99",
        95 <= low and high <= 105)
    length = clock["game_s"]
    row(f"Greeting dismissed → score box, {where}", ", ".join(f"{v:.3f} s" for v in length),
        "", "", "61.0 ± 0.05 s", all(abs(v - 61.0) <= 0.05 for v in length))
    box, ours = read(f"mapped-box-{load}.txt")["mapped_ms"], read(f"mapped-game-{load}.txt")[
        "mapped_ms"]
    o, b = statistics.median(ours), statistics.median(box)
    row(f"Start to greeting's window mapped (polled every ms), {where}", spread(ours),
        f"bare Qt box {spread(box)}", f"{o / b:.2f} ×", "≤ 1.05 ×", o / b <= 1.05)
    row(f"The same, the quickest start, {where}", ms(min(ours)), f"bare Qt box {ms(min(box))}",
        f"{min(ours) / min(box):.2f} ×")


def burst_runs(path):
    """Each burst's figures, a dictionary each, a run starting at its load= line."""
    runs = []
    with open(path) as f:
        for line in f:
            name, _, value = line.strip().partition("=")
            if name == "load":
                runs.append({})
            if value:
                runs[-1][name] = float(value)
    return runs


def bursts(folder, load, row):
    """Whether every release of a burst got exactly its answer, the game beside the floor."""
    where = "quiet" if load == "quiet" else "two CPUs kept busy"

    def summary(who):
        runs = burst_runs(os.path.join(folder, f"burst-{who}-{load}.txt"))
        sent = sum(int(r["sent"]) for r in runs)
        taken = sum(int(r.get("server_releases", 0)) for r in runs)
        # A sound gone before the probe asked which it was is an answer of no known kind.
        answered = sum(int(r.get(k, 0)) for r in runs
                       for k in ("reload", "shot", "click", "unnamed", "other"))
        exact = sum(1 for r in runs
                    if all(r.get(k, 0) == r[f"expected_{k}"] for k in ("reload", "shot", "click"))
                    and not r.get("other") and not r.get("unnamed"))
        loads = [r["load"] for r in runs]
        rates = sorted({round(r["rate"]) for r in runs})
        return (f"{exact} of {len(runs)} bursts exact, {answered} answers to {sent} releases, "
                f"{taken} taken in by the X server ({'/'.join(map(str, rates))} a second; "
                f"load {min(loads):.1f}–{max(loads):.1f})", exact == len(runs), answered)

    ours, exact, answered = summary("game")
    theirs, _, floor_answered = summary("floor")
    # The window manager's grab of every press loses clicks on a loaded machine, the floor's
    # as well (docs/performance.md): the game is to lose none the floor keeps.
    row(f"Bursts of 300 releases, each answered once as due, {where}", ours, f"floor {theirs}",
        "", "every burst exact, or no fewer answers than the floor's",
        exact or answered >= floor_answered)


def before_feel(folder, row, read):
    """The rows of the in-process benchmarks and the screen probe's runs."""
    b = benchmarks(os.path.join(folder, "field.json"))
    decode, djpeg = b["decode/ours/real_time"], b["decode/djpeg/real_time"]
    row("Decode of the photograph at 4/8, 1936x1296", ms(decode), f"djpeg -scale 4/8 {ms(djpeg)}",
        f"{decode / djpeg:.2f} ×", "≤ 1.1 ×", decode / djpeg <= 1.1)
    reduced, full = b["prepare/reduced/real_time"], b["prepare/full/real_time"]
    row("Decode and stretch to 1920x998 (the worker's job)", ms(reduced),
        f"full-size decode and stretch {ms(full)}", f"{reduced / full:.2f} ×")
    for w, h in ((1280, 720), (1920, 1080), (3840, 2160)):
        ours = b[f"frame/ours/w:{w}/h:{h}/process_time/real_time"]
        plain = b[f"frame/plain/w:{w}/h:{h}/process_time/real_time"]
        row(f"Frame {w}x{h}, four targets", ms(ours), f"plain way {ms(plain)}",
            f"{plain / ours:.1f} × faster")
    def tick(name):  # the name carries the fixed iteration count after it
        return next(v for k, v in b.items() if k.startswith(name + "/"))

    row("Timer2Timer tick with its repaint requests", ms(tick("tick/requests")))
    row("The same tick and its repaint (offscreen)", ms(tick("tick/with_repaint")))

    def ratio_row(measure, ours, floor, goal="", limit=None, unit=ms, name="floor", met=None):
        o, f = statistics.median(ours), statistics.median(floor)
        if limit is not None:
            met = o / f <= limit
        row(measure, spread(ours, unit), f"{name} {spread(floor, unit)}", f"{o / f:.2f} ×", goal,
            met)

    minimal, flat = read("minimal.txt")["greeting_ms"], read("flat.txt")["greeting_ms"]
    game = {k: read(f"game-{k}.txt") for k in ("at-once", "later")}
    floor = {k: read(f"floor-{k}.txt") for k in ("at-once", "later")}
    greeting = game["at-once"]["greeting_ms"] + game["later"]["greeting_ms"]
    floor_greeting = floor["at-once"]["greeting_ms"] + floor["later"]["greeting_ms"]
    ratio_row("Start to greeting on screen", greeting, minimal, "≤ 1.05 ×", 1.05,
              name="bare Qt box")
    ratio_row("Start to greeting, the floor", floor_greeting, minimal, name="bare Qt box")
    ratio_row("Start to greeting, game without its photograph", flat, greeting, name="game")
    ratio_row("Greeting dismissed at once → first paint (the bars)",
              game["at-once"]["first_paint_ms"], floor["at-once"]["first_paint_ms"])
    at_once = game["at-once"]["first_frame_ms"]
    ratio_row("Greeting dismissed at once → first frame with the photograph", at_once,
              floor["at-once"]["first_frame_ms"], "≤ 1.2 ×", 1.2)
    ratio_row("Greeting dismissed after 1 s → first frame", game["later"]["first_frame_ms"],
              floor["later"]["first_frame_ms"], "≤ 1.2 ×", 1.2)

    cpu, floor_cpu = read("cpu.txt"), read("floor-cpu.txt")
    ratio_row("CPU over 20 s of play, 1920x1080", cpu["cpu_percent"], floor_cpu["cpu_percent"],
              "≤ 1.2 ×", 1.2, unit=percent)
    ratio_row("Peak resident memory (VmHWM), 1920x1080", cpu["peak_rss_mb"],
              floor_cpu["peak_rss_mb"], "≤ 1.3 ×", 1.3, unit=mib)
    ratio_row("Resident memory after 20 s of play (VmRSS)", cpu["rss_mb"], floor_cpu["rss_mb"],
              unit=mib)
    sound = os.path.join(folder, "sound-game.txt")
    if os.path.exists(sound):
        heard, floor_heard = read("sound-game.txt"), read("sound-floor.txt")
        ours, least = heard.get("onset_ms", []), floor_heard.get("onset_ms", [])
        # Both sides suffer the machine's worst moments alike; the medians say what the
        # program adds, the spreads show the worst.
        late = statistics.median(ours) - statistics.median(least)
        row("Release → sound on the null sink's monitor (XTest; shots, then dry clicks)",
            spread(ours), f"a stream already open {spread(least)}", f"{late:+.1f} ms",
            "≤ floor + 30 ms, none unheard", late <= 30 and sum(heard.get("unheard", [])) == 0)
    two = os.path.join(folder, "cpu-2x.txt")
    if os.path.exists(two):
        ratio_row("Peak resident memory, 3840x2160 at QT_SCALE_FACTOR=2",
                  read("cpu-2x.txt")["peak_rss_mb"], read("floor-cpu-2x.txt")["peak_rss_mb"],
                  unit=mib)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
