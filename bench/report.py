#!/usr/bin/env python3
"""Prints the table of one scripts/bench run, from the files it left in a folder:

    field.json       Google Benchmark's JSON output of field_bench (with repetitions)
    field-thp.json   its decode benchmarks again, glibc's malloc using transparent huge pages
    minimal.txt      screen_probe lines for the minimal Qt program, one run after another
    flat.txt         the same for the game with a flat 16x16 picture for its photograph
    game-at-once.txt the game, greeting dismissed as soon as it shows
    game-later.txt   the game, greeting dismissed one second after it shows
    cpu.txt          the game over 20 s of play (cpu_percent, peak_rss_mb)

Every figure is a median (of the repetitions, or of the runs).

    report.py FOLDER
"""

import json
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


def spread(values):
    return f"{ms(statistics.median(values))} ({ms(min(values))}–{ms(max(values))}, n={len(values)})"


def main(folder):
    rows = []

    def row(measure, ours, against="", ratio="", goal="", met=None):
        mark = "" if met is None else ("yes" if met else "**no**")
        rows.append((measure, ours, against, ratio, goal, mark))

    b = benchmarks(os.path.join(folder, "field.json"))
    decode, djpeg = b["decode/ours/real_time"], b["decode/djpeg/real_time"]
    row("Background decode, 3872x2592", ms(decode), f"djpeg {ms(djpeg)}",
        f"{decode / djpeg:.2f} ×", "≤ 1.1 ×", decode / djpeg <= 1.1)
    thp = os.path.join(folder, "field-thp.json")
    if os.path.exists(thp):
        t = benchmarks(thp)
        decode, djpeg = t["decode/ours/real_time"], t["decode/djpeg/real_time"]
        row("The same, malloc with transparent huge pages", ms(decode), f"djpeg {ms(djpeg)}",
            f"{decode / djpeg:.2f} ×", "(≤ 1.1 ×)", decode / djpeg <= 1.1)

    base = None
    for w, h in ((1280, 720), (1920, 1080), (3840, 2160)):
        ours = b[f"frame/ours/w:{w}/h:{h}/process_time/real_time"]
        plain = b[f"frame/plain/w:{w}/h:{h}/process_time/real_time"]
        mpx = w * h / 1e6
        base = base or ours / mpx
        goal, met = ("≥ 8 × faster", plain / ours >= 8) if w == 1920 else ("", None)
        row(f"Frame {w}x{h}, four targets ({ms(ours / mpx)}/Mpx)", ms(ours),
            f"plain way {ms(plain)}", f"{plain / ours:.1f} × faster", goal, met)
    row("Stretching the photograph once to 1920x998 (worker)", ms(b["stretch/once/real_time"]))
    row("Timer2Timer tick with its repaint requests", ms(b["tick/requests"]))
    row("The same tick and its repaint (offscreen)", ms(b["tick/with_repaint"]))

    minimal = probe(os.path.join(folder, "minimal.txt"))["greeting_ms"]
    flat = probe(os.path.join(folder, "flat.txt"))["greeting_ms"]
    at_once = probe(os.path.join(folder, "game-at-once.txt"))
    later = probe(os.path.join(folder, "game-later.txt"))
    greeting = at_once["greeting_ms"] + later["greeting_ms"]
    g, m, f = (statistics.median(v) for v in (greeting, minimal, flat))
    row("Start to greeting on screen", spread(greeting), f"minimal Qt box {spread(minimal)}",
        f"{g / m:.2f} ×", "≤ 1.2 ×", g / m <= 1.2)
    row("Start to greeting, game without its photograph", spread(flat), "", f"{g / f:.2f} ×",
        "game no later")
    for label, runs in (("at once", at_once), ("after 1 s", later)):
        first = runs["first_frame_ms"]
        row(f"Greeting dismissed {label} → first frame", spread(first), "", "",
            "≤ 100 ms", statistics.median(first) <= 100)

    cpu = probe(os.path.join(folder, "cpu.txt"))
    row("CPU over 20 s of a game, 1920x1080", f"{statistics.median(cpu['cpu_percent']):.2f} %",
        "", "", "< 1 % of a core", statistics.median(cpu["cpu_percent"]) < 1)
    row("Peak resident memory (VmHWM)", f"{statistics.median(cpu['peak_rss_mb']):.1f} MiB", "",
        "", "< 100 MB", statistics.median(cpu["peak_rss_mb"]) * 1.048576 < 100)

    header = ("Measure", "Sagebrand", "Compared with", "Ratio", "Goal", "Met")
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for r in rows:
        print("| " + " | ".join(r) + " |")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
