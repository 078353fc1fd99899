#!/usr/bin/python3
"""Synthesizes the game's three sounds into OUT_DIR (16-bit mono WAV, 48 kHz).

  shot.wav     a revolver shot: a crack of filtered noise over a low thump
               that dies away like a shot in open country, about 250 ms
  click.wav    the hammer falling on an empty chamber: two dry metallic
               ticks, about 90 ms
  reload.wav   the cylinder turned by hand: a run of ratchet clicks and the
               latch snapping home, about 250 ms

Everything comes from arithmetic and one seeded noise generator of our own
(a 32-bit linear congruential one, so no library's random numbers can change
the files), so the same script always writes the same bytes.  Each sound is
scaled so that its loudest sample stands at -1 dBFS: loud, never clipped.
Usage: sounds.py OUT_DIR   (Python 3 standard library only)
"""
import math
import os
import struct
import sys
import wave

RATE = 48000
PEAK = 10 ** (-1 / 20)  # -1 dBFS


class Noise:
    """White noise in [-1, 1) from a fixed seed."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 2147483648.0 - 1.0


def silence(seconds):
    return [0.0] * round(seconds * RATE)


def lowpass(samples, cutoff):
    """One-pole low-pass: enough to turn hiss into a dull roar."""
    a = 1 - math.exp(-2 * math.pi * cutoff / RATE)
    out, y = [], 0.0
    for x in samples:
        y += a * (x - y)
        out.append(y)
    return out


def highpass(samples, cutoff):
    low = lowpass(samples, cutoff)
    return [x - l for x, l in zip(samples, low)]


def mix_into(track, sound, at):
    start = round(at * RATE)
    if len(track) < start + len(sound):
        track.extend([0.0] * (start + len(sound) - len(track)))
    for i, s in enumerate(sound):
        track[start + i] += s


def tick(noise, seconds, partials, decay):
    """A metal part striking another: a noise spike that rings at a few
    resonances of the part and dies within `decay` seconds."""
    n = round(seconds * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        ring = sum(a * math.sin(2 * math.pi * f * t) for f, a in partials)
        spike = noise.next() * math.exp(-t / 0.0008)
        out.append((0.6 * ring + spike) * math.exp(-t / decay))
    return highpass(out, 900)


def shot():
    noise = Noise(1873)
    n = round(0.26 * RATE)
    crack, thump = [], []
    for i in range(n):
        t = i / RATE
        # The muzzle blast: a 1 ms rise, then a fast fall into a longer tail.
        rise = min(1.0, t / 0.001)
        crack.append(noise.next() * rise * (0.75 * math.exp(-t / 0.012) + 0.25 * math.exp(-t / 0.07)))
        # The body of the bang: a pitch falling from 140 to 45 Hz.
        freq = 45 + 95 * math.exp(-t / 0.03)
        phase = 2 * math.pi * (45 * t + 95 * 0.03 * (1 - math.exp(-t / 0.03)))
        thump.append(math.sin(phase) * rise * math.exp(-t / 0.035) * (freq / 140))
    crack = lowpass(crack, 3500)
    sound = [2.2 * c + 0.6 * b for c, b in zip(crack, thump)]
    # Let the tail fade to nothing over the last 40 ms, so it never stops with a click.
    fade = round(0.04 * RATE)
    for i in range(fade):
        sound[n - fade + i] *= 1 - i / fade
    return sound


def click():
    noise = Noise(1911)
    sound = silence(0.0)
    # The hammer falling, then the trigger's return a moment later, fainter.
    mix_into(sound, tick(noise, 0.03, [(3100, 1.0), (5200, 0.5)], 0.006), 0.0)
    mix_into(sound, [0.45 * s for s in tick(noise, 0.03, [(2600, 1.0), (4700, 0.4)], 0.005)], 0.055)
    return sound


def reload():
    noise = Noise(1866)
    sound = silence(0.0)
    # The cylinder turning: five ratchet clicks, slowing a little as the hand turns it.
    at = 0.0
    for k in range(5):
        mix_into(sound, [0.5 * s for s in tick(noise, 0.025, [(4200 - 90 * k, 1.0), (6100, 0.3)], 0.004)], at)
        at += 0.028 + 0.003 * k
    # The latch snapping home: louder, lower, ringing a little longer.
    mix_into(sound, tick(noise, 0.06, [(1900, 1.0), (3300, 0.6)], 0.012), at + 0.015)
    return sound


def write(path, sound):
    peak = max(abs(s) for s in sound)
    pcm = b"".join(struct.pack("<h", round(s / peak * PEAK * 32767)) for s in sound)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm)
    print(f"{path}: {len(sound) / RATE * 1000:.0f} ms")


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: sounds.py OUT_DIR")
    out = sys.argv[1]
    write(os.path.join(out, "shot.wav"), shot())
    write(os.path.join(out, "click.wav"), click())
    write(os.path.join(out, "reload.wav"), reload())


if __name__ == "__main__":
    main()
