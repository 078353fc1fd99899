#!/usr/bin/env python3
"""The sounds come back after the sound server restarts. A game on a PulseAudio server of its
own: a shot heard; the server killed as a crash kills it; the game plays on silently (a reload
and two misses counted on the magazine line, the clock going on, no box, nothing written); the
server started again on the same socket; the game connects anew by itself, hands over its three
sounds again, and a shot is heard, sample for sample the shot it was, within RETURN_BOUND of the
server's return. Skipped (77) without pulseaudio and parec.

    sound_return.py PROGRAM ARTIFACTS_DIR [SECONDS]

With SECONDS, it measures instead: the processor time the game takes in SECONDS of play without
input with the server up, then as long with it away, and says both.
"""

import atexit
import os
import shutil
import time

from lib import field_bars, game, hearing
from lib.checks import check, run, wait_for
from lib.session import Session
from lib.sound_server import SoundServer

# From the server's return to the first release heard: what a player on a desktop whose server
# restarted waits at most before the game is heard again.
RETURN_BOUND = 2.0


def seconds_left(s, field):
    """The seconds the status line shows ('Skóre: 0  Čas: 58'), or None when unreadable."""
    return game.number_after("as", field_bars.status_line(s, field.client()))


def processor_seconds(pid):
    """The processor time (user and system) the process has taken so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_over(s, seconds, what):
    before = processor_seconds(s.game.pid)
    time.sleep(seconds)  # the stretch measured, not a wait for an event
    used = processor_seconds(s.game.pid) - before
    s.log(f"processor time over {seconds} s {what}: {used * 1000:.0f} ms "
          f"({used / seconds * 100:.2f} %)")


def while_away(s, field, photo, reload_at):
    """With no server, the game plays on: every release counted, the clock on, no box, nothing
    written."""
    written = s.output_size()
    first = wait_for("the status line's seconds", 10, lambda: seconds_left(s, field))
    s.point_at(*reload_at)
    s.x("xdotool", "click", "1")
    area = field.client()
    wait_for("the magazine line to show 5 shots", 5, lambda: field_bars.strokes(s, area) == 5)
    s.point_at(*photo)
    s.x("xdotool", "click", "--repeat", "2", "--delay", "100", "1")
    wait_for("the magazine line to show 3 shots", 5, lambda: field_bars.strokes(s, area) == 3)
    later = wait_for("the clock to go on", 5,
                     lambda: (lambda n: n is not None and n < first and n)(seconds_left(s, field)))
    s.log(f"server away: a reload and two misses counted, the clock from {first} to {later}")
    s.check_running()
    game.check_alone(s, field)
    after = s.output_size()
    check(after == written, f"the game wrote {after - written} bytes while the server was away")


def main(program, artifacts, measure=None):
    with Session(artifacts) as s:
        shutil.copy(game.SHIPPED_TABLE, s.cwd)
        with SoundServer(artifacts) as server:
            before, field = hearing.start_heard(s, program, server, "heard-before.wav")
            photo, reload_at = hearing.photo_and_magazine(field)
            hearing.Ears(s, before).release(*photo, "shot")

            if measure:
                cpu_over(s, int(measure), "with the server up")
                server.kill()
                cpu_over(s, int(measure), "with the server away")
                return

            server.kill()
            s.log("server killed")
            while_away(s, field, photo, reload_at)

            returned = server.start()
            all_back = lambda: hearing.cached(server) == len(hearing.SOUNDS) and time.monotonic()
            ready = wait_for("the sounds in the new server's cache", 10, all_back) - returned
            s.log(f"the sounds back in the cache {ready * 1000:.0f} ms after the server's return")
            after = server.record()
            atexit.register(after.save, os.path.join(artifacts, "heard-after.wav"))
            delay = hearing.Ears(s, after).release(*photo, "shot")
            s.log(f"a release heard {(ready + delay) * 1000:.0f} ms after the server's return "
                  "at the soonest")
            check(ready + delay <= RETURN_BOUND,
                  f"the first release heard {ready + delay:.2f} s after the server's return")
            s.check_running()


if __name__ == "__main__":
    run(main, "usage: sound_return.py PROGRAM ARTIFACTS_DIR [SECONDS]")
