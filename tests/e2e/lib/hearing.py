"""The game's sounds as a player hears them: the game started on a sound server of the test's
own (sound_server.py), and what the server's monitor hears after each release of the mouse
button, told apart by the sound files the game plays.
"""

import atexit
import os
import time

from . import game, sound_server
from .checks import check, wait_for
from .session import ROOT

ASSETS = os.path.join(ROOT, "assets")
SOUNDS = ("shot", "click", "reload")
HEARD_WITHIN = 0.25  # seconds from a release to its sound on the monitor
# The null sink plays digital silence; a sound's onset stands far above it (-30 dBFS).
QUIET, LOUD = 16, 1000
SAMPLE_MS = 50  # how much of a sound's start is compared with the file it came from


def step_of(ms):
    return sound_server.RATE * ms // 1000


def photo_and_magazine(field):
    """A point on the photograph where no target comes, and one on the magazine line."""
    return ((field.x + field.width - 150, field.y + field.height - 150),
            (field.x + field.width // 2, field.y + field.height - 10))


def cached(server):
    """How many of the game's sounds the server's cache holds."""
    return server.pactl("list", "samples", "short").count("sagebrand-")


def start_heard(s, program, server, heard):
    """Records the server's monitor (saved as heard in the artifacts at the end), starts the
    program on the server and dismisses its greeting; returns the recording and the field once
    the game's sounds are in the server's cache."""
    recording = server.record()
    atexit.register(recording.save, os.path.join(s.artifacts, heard))
    s.env = server.env(s.env)
    s.start(program)
    field, _ = game.enter(s, game.greeting(s))
    # The sounds are handed over in the background; they are there long before a player could
    # shoot, and here they are waited for.
    wait_for("the sounds in the server's cache", 10, lambda: cached(server) == len(SOUNDS))
    s.log("cached: " + server.pactl("list", "samples", "short").replace("\n", "; "))
    return recording, field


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
        self.s.point_at(x, y)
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
