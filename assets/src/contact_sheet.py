#!/usr/bin/python3
"""Composes docs/contact-sheet.png the way the game shows the pictures:
the photograph stretched to the 1920 x 998 play area (a 1920 x 1080 screen
less the 29 px bar on top and 53 px at the bottom), the targets squashed to
81 x 81 (target 1) and 105 x 105 (the others) with white keyed out, and a
strip below with the four targets at full size.
Usage: contact_sheet.py ASSETS_DIR OUT_PNG   (needs numpy, PIL)
"""
import os
import sys

import numpy as np
from PIL import Image

AREA = (1920, 998)
TOP_BAR = 29
# (target, screen x, screen y) -- places where the game puts them.
PLACES = [(1, 504, 288), (2, 1136, 56), (3, 1216, 536), (4, 848, 120),
          (2, 96, 520), (3, 352, 140), (4, 640, 600), (1, 1500, 300)]


def keyed(img, size):
    """Scaled as a plain pixmap (nearest pixel), white made transparent."""
    small = img.resize(size, Image.NEAREST)
    a = np.asarray(small)
    mask = ~np.all(a == 255, axis=2)
    return small, Image.fromarray((mask * 255).astype(np.uint8))


def main(assets, out):
    bg = Image.open(os.path.join(assets, "background.jpg")).convert("RGB")
    area = bg.resize(AREA, Image.BILINEAR)
    targets = {n: Image.open(os.path.join(assets, f"target{n}.bmp")).convert("RGB")
               for n in (1, 2, 3, 4)}
    for n, x, y in PLACES:
        side = 81 if n == 1 else 105
        small, mask = keyed(targets[n], (side, side))
        area.paste(small, (x, y - TOP_BAR), mask)
    strip_h = 330
    sheet = Image.new("RGB", (AREA[0], AREA[1] + strip_h), (54, 52, 50))
    sheet.paste(area, (0, 0))
    x = 40
    for n in (1, 2, 3, 4):
        t = targets[n]
        _, mask = keyed(t, t.size)
        sheet.paste(t, (x, AREA[1] + (strip_h - t.size[1]) // 2), mask)
        x += t.size[0] + 60
    # Pure white on the same strip, to see edges against both.
    panel = Image.new("RGB", (AREA[0] - x - 20, strip_h - 36), (255, 255, 255))
    sheet.paste(panel, (x, AREA[1] + 18))
    px = x + 20
    for n in (1, 2, 3, 4):
        side = 81 if n == 1 else 105
        small, mask = keyed(targets[n], (side, side))
        sheet.paste(small, (px, AREA[1] + 40), mask)
        big = Image.new("RGB", (side, side), (70, 66, 60))
        big.paste(small, (0, 0), mask)
        sheet.paste(big, (px, AREA[1] + 40 + 130))
        px += side + 24
    sheet.save(out, optimize=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
