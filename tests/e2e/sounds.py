#!/usr/bin/env python3
"""The game's sounds on a real PulseAudio server, heard on its null sink's monitor: nothing while
nothing happens; a miss is a shot, the magazine line a reload, five misses in half a second five
shots, a miss on the emptied magazine a dry click, each heard within 250 ms of the release and
recognised sample for sample. Then the same game with no server at all: it plays on silently,
with no box and nothing written as it shoots. Skipped (77) without pulseaudio and parec.

    sounds.py PROGRAM ARTIFACTS_DIR
"""

import atexit
import os
import shutil
import sys
import tempfile
import time

import sound_server
import xsession
from xsession import check, wait_for

ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")
HEARD_WITHIN = 0.25  # seconds from a release to its sound on the monitor
# The null sink plays digital silence; a sound's onset stands far above it (-30 dBFS).
QUIET, LOUD = 16, 1000
SOUND_GAP = 0.4  # seconds between two releases whose sounds must not overlap (each < 300 ms)
SAMPLE_MS = 50  # how much of a sound's start is compared with the file it came from
SOUNDS = ("shot", "click", "reload")


def step_of(ms):
    return sound_server.RATE * ms // 1000


def point_at(s, x, y):
    """Moves the pointer to (x, y). xdotool's --sync waits for the pointer to move, and never
    returns when it is there already, so it first goes one pixel aside."""
    s.x("xdotool", "mousemove", "--sync", str(x), str(y + 1))
    s.x("xdotool", "mousemove", "--sync", str(x), str(y))


def greeting_and_field(s):
    greeting = wait_for("the greeting", 30, lambda: s.windows("sagebrand"))
    check(len(greeting) == 1, f"one window expected, the greeting: {greeting}")
    field, _ = s.dismiss_greeting(greeting[0])
    return field


def photo_and_magazine(field):
    """A point on the photograph where no target comes, and one on the magazine line."""
    return ((field.x + field.width - 150, field.y + field.height - 150),
            (field.x + field.width // 2, field.y + field.height - 10))


def own_server(artifacts):
    """A PulseAudio server of the test's own; where there can be none, the test is skipped."""
    try:
        return sound_server.SoundServer(artifacts)
    except sound_server.Unavailable as reason:
        print(f"SKIPPED: {reason}", flush=True)
        sys.exit(77)


def start_heard(s, program, server, heard):
    """Records the server's monitor (saved as heard in the artifacts at the end), starts the
    program on the server and dismisses its greeting; returns the recording and the field once
    the game's sounds are in the server's cache."""
    recording = server.record()
    atexit.register(recording.save, os.path.join(s.artifacts, heard))
    s.env = server.env(s.env)
    s.start(program)
    field = greeting_and_field(s)
    # The sounds are handed over in the background; they are there long before a player could
    # shoot, and here they are waited for.
    wait_for("the sounds in the server's cache", 10, lambda: cached(server) == len(SOUNDS))
    s.log("cached: " + server.pactl("list", "samples", "short").replace("\n", "; "))
    return recording, field


def cached(server):
    """How many of the game's sounds the server's cache holds."""
    return server.pactl("list", "samples", "short").count("sagebrand-")


class Ears:
    """What the monitor hears after each release, against the files the sounds came from."""

    def __init__(self, s, recording):
        self.s, self.recording = s, recording
        self.sounds = {name: sound_server.read_wave(os.path.join(ASSETS, f"{name}.wav"))
                       for name in SOUNDS}

    def quiet_for(self, seconds, what):
        start = self.recording.position()
        time.sleep(seconds)  # the length of the silence listened to, not a wait for an event
        end = self.recording.wait_until(time.monotonic())
        peak = self.recording.peak(start, end)
        self.s.log(f"{what}: {(end - start) / sound_server.RATE:.2f} s heard, peak {peak}")
        check(peak <= QUIET, f"{what}: a sound was heard (peak {peak})")

    def release(self, x, y, expected, repeat=1):
        """Releases the left button at (x, y) repeat times, 100 ms apart; checks that each is
        heard, within HEARD_WITHIN, as the sound expected. Returns the first one's delay."""
        point_at(self.s, x, y)
        start = self.recording.wait_until(time.monotonic())
        released = time.monotonic()
        if repeat == 1:
            self.s.x("xdotool", "click", "1")
        else:
            self.s.x("xdotool", "click", "--repeat", str(repeat), "--delay", "100", "1")
        end = self.recording.wait_until(released + 0.1 * (repeat - 1) + HEARD_WITHIN + 0.35)
        onsets = self.onsets(start, end)
        if repeat == 1:
            # A click or a reload is several strokes of metal; the first is the onset.
            onsets = onsets[:1]
        delays = [self.recording.arrival(i) - released for i in onsets]
        self.s.log(f"{repeat} x {expected} at {x},{y}: onsets after "
                   f"{', '.join(f'{d * 1000:.0f} ms' for d in delays)}")
        check(len(onsets) == repeat, f"{repeat} {expected} sound(s) expected, heard {len(onsets)}")
        for n, (onset, delay) in enumerate(zip(onsets, delays)):
            check(delay - 0.1 * n <= HEARD_WITHIN,
                  f"{expected} {n + 1} heard {delay * 1000:.0f} ms after its release")
        if repeat > 1:
            # The last shot is not cut off by those before it: its tail still sounds 200 ms on.
            tail = onsets[-1] + sound_server.RATE // 5
            peak = self.recording.peak(tail, tail + step_of(2))
            check(peak > QUIET, f"the last of the shots is cut off (peak {peak} 200 ms in)")
        heard = self.recording.part(onsets[0], sound_server.RATE * SAMPLE_MS // 1000)
        alike = {name: sound_server.likeness(heard, sound) for name, sound in self.sounds.items()}
        self.s.log("  alike: " + ", ".join(
            f"{n} {v:.3f}" + (f" from {at / sound_server.RATE * 1000:.1f} ms" if at else "")
            for n, (v, at) in alike.items()))
        check(alike[expected][0] > 0.99 and all(v < 0.5 for n, (v, _) in alike.items()
                                                if n != expected),
              f"the sound heard is not the {expected}: {alike}")
        return delays[0]

    def onsets(self, start, end):
        """Where a sound starts: a 2 ms stretch louder than LOUD and four times louder than
        anything in the 20 ms before it (a shot's tail has fallen well below that by the next)."""
        step = step_of(2)
        peaks = [self.recording.peak(i, i + step) for i in range(start, end, step)]
        found = []
        for k, p in enumerate(peaks):
            before = max(peaks[max(0, k - 10):k], default=0)
            if p > LOUD and p > 4 * before:
                found.append(self.recording.first_above(start + k * step, LOUD))
        return found


def with_server(s, field, ears):
    photo, magazine = photo_and_magazine(field)
    ears.quiet_for(1.5, "before any release")
    ears.release(*photo, "shot")
    time.sleep(SOUND_GAP)
    ears.release(*magazine, "reload")
    time.sleep(SOUND_GAP)
    ears.release(*photo, "shot", repeat=5)
    time.sleep(SOUND_GAP)
    ears.release(*photo, "click")
    ears.quiet_for(1.5, "after the releases")
    s.check_running()


def without_server(s, program, recording):
    # Nowhere to find a server: a socket that does not exist, a runtime folder with none in it.
    nowhere = tempfile.mkdtemp(prefix="sagebrand-no-pulse-")
    s.env.update(PULSE_SERVER=f"unix:{nowhere}/none", XDG_RUNTIME_DIR=nowhere)
    s.start(program)
    field = greeting_and_field(s)
    photo, magazine = photo_and_magazine(field)
    s.game_log.flush()
    written = os.path.getsize(os.path.join(s.artifacts, "game.log"))
    start = recording.position()
    for at in [photo] * 7 + [magazine, photo]:
        point_at(s, *at)
        s.x("xdotool", "click", "1")
    time.sleep(0.5)  # long enough for a box to be mapped, were one to open
    s.check_running()
    # Nor did it find the server the first game played on.
    peak = recording.peak(start, recording.wait_until(time.monotonic()))
    check(peak <= QUIET, f"the game without a server was heard (peak {peak})")
    windows = s.windows("sagebrand")
    check([w.id for w in windows] == [field.id], f"a window besides the field: {windows}")
    after = os.path.getsize(os.path.join(s.artifacts, "game.log"))
    check(after == written, f"the game wrote {after - written} bytes as it shot")
    s.log("without a server: no box, nothing written")


def main(program, artifacts):
    with xsession.Session(artifacts) as s:
        shutil.copy(os.path.join(ASSETS, "..", "skore.dat"), s.cwd)
        with own_server(artifacts) as server:
            recording, field = start_heard(s, program, server, "heard.wav")
            with_server(s, field, Ears(s, recording))
            s.game.kill()
            s.game.wait()
            s.game_log.close()
            os.replace(os.path.join(artifacts, "game.log"),
                       os.path.join(artifacts, "game-with-server.log"))
            without_server(s, program, recording)


if __name__ == "__main__":
    xsession.run(main, "usage: sounds.py PROGRAM ARTIFACTS_DIR")
