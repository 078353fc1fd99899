#!/usr/bin/python3
"""Draws the three sounds' waveforms, one above the other on one time scale, into a PNG.

Usage: sound_sheet.py ASSETS_DIR OUT.png   (needs matplotlib)
"""
import sys
import wave

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after choosing the back end)
import numpy as np  # noqa: E402

SOUNDS = [("shot.wav", "shot (a round fired)"),
          ("click.wav", "click (hammer on an empty chamber)"),
          ("reload.wav", "reload (the cylinder turned)")]


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: sound_sheet.py ASSETS_DIR OUT.png")
    folder, out = sys.argv[1], sys.argv[2]
    plt.rcParams["svg.hashsalt"] = "sagebrand"
    fig, axes = plt.subplots(len(SOUNDS), 1, figsize=(9, 6), sharex=True)
    for ax, (name, title) in zip(axes, SOUNDS):
        with wave.open(f"{folder}/{name}", "rb") as w:
            rate = w.getframerate()
            samples = np.frombuffer(w.readframes(w.getnframes()), "<i2") / 32768
        t = np.arange(len(samples)) / rate * 1000
        ax.plot(t, samples, linewidth=0.4, color="#5a2d0c")
        ax.axhline(1, color="#bbb", linewidth=0.6, linestyle="--")
        ax.axhline(-1, color="#bbb", linewidth=0.6, linestyle="--")
        ax.set_ylim(-1.05, 1.05)
        ax.set_ylabel("level")
        peak = 20 * np.log10(np.abs(samples).max())
        ax.set_title(f"{name}: {title}, {len(samples) / rate * 1000:.0f} ms, peak {peak:.1f} dBFS",
                     fontsize=9, loc="left")
    axes[-1].set_xlabel("ms")
    axes[-1].set_xlim(0, 300)
    fig.tight_layout()
    fig.savefig(out, dpi=100, metadata={"Software": None})


if __name__ == "__main__":
    main()
