#!/usr/bin/python3
"""Turns assets/src/targetN.svg into assets/targetN.bmp.

The game keys out pure white (255, 255, 255), so each figure is rendered
with anti-aliasing and then given a hard edge:
  * pixels covered less than half are pure white;
  * the others become opaque, their partial coverage blended into the dark
    outline colour (never into white, which would leave a pale halo);
  * a figure pixel is never pure white (it would let the photograph show
    through); such pixels become off-white 248;
  * white pockets enclosed by the figure (between an arm and the body, say)
    are filled with the outline colour, so every white pixel is background
    reachable from the border.
Usage: targets.py SRC_DIR OUT_DIR   (needs rsvg-convert, numpy, PIL)
"""
import os
import subprocess
import sys
import tempfile
from collections import deque

import numpy as np
from PIL import Image

SIZES = {1: (100, 143), 2: (200, 226), 3: (200, 227), 4: (200, 294)}
INK = np.array((30, 20, 15), np.float32)
OFF_WHITE = 248


def render(svg, w, h):
    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, "t.png")
        subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h),
                        "-b", "none", "-o", png, svg], check=True)
        im = Image.open(png).convert("RGBA")
        if im.size != (w, h):
            raise SystemExit(f"{svg}: rendered {im.size}, want {(w, h)}")
        return np.asarray(im, np.float32)


def outside(white):
    """Pure-white pixels reachable from the border (4-neighbour steps)."""
    h, w = white.shape
    seen = np.zeros_like(white)
    q = deque()
    for x in range(w):
        for y in (0, h - 1):
            if white[y, x] and not seen[y, x]:
                seen[y, x] = True
                q.append((y, x))
    for y in range(h):
        for x in (0, w - 1):
            if white[y, x] and not seen[y, x]:
                seen[y, x] = True
                q.append((y, x))
    while q:
        y, x = q.popleft()
        for ny, nx in ((y - 1, x), (y + 1, x), (y, x - 1), (y, x + 1)):
            if 0 <= ny < h and 0 <= nx < w and white[ny, nx] and not seen[ny, nx]:
                seen[ny, nx] = True
                q.append((ny, nx))
    return seen


def harden(rgba):
    rgb, a = rgba[..., :3], rgba[..., 3:] / 255.0
    figure = a[..., 0] >= 0.5
    out = rgb * a + INK * (1 - a)
    out = np.clip(np.round(out), 0, 255).astype(np.uint8)
    pure = figure & np.all(out == 255, axis=2)
    out[pure] = OFF_WHITE
    out[~figure] = 255
    white = np.all(out == 255, axis=2)
    holes = white & ~outside(white)
    out[holes] = INK.astype(np.uint8)
    return out, int(holes.sum())


def main(src, dst):
    for n, (w, h) in SIZES.items():
        out, holes = harden(render(os.path.join(src, f"target{n}.svg"), w, h))
        if tuple(out[-1, 0]) != (255, 255, 255):
            raise SystemExit(f"target{n}: bottom-left pixel is not white")
        Image.fromarray(out, "RGB").save(os.path.join(dst, f"target{n}.bmp"))
        cover = 100.0 * np.any(out != 255, axis=2).mean()
        print(f"target{n}.bmp {w}x{h}: figure {cover:.0f}% of the frame, "
              f"{holes} enclosed pixels filled")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
