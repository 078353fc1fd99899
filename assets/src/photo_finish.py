#!/usr/bin/python3
"""Gives the Blender render of the farmhouse a camera's finish and saves
assets/background.jpg.

  1. non-local-means denoising (OpenCV), which takes out the path tracer's
     speckle that the sample count leaves, strongest in the flat sky;
  2. a light unsharp mask, as a camera's processing would;
  3. lens vignetting: a soft fall-off towards the corners;
  4. sensor grain: fine luminance noise, a little chroma, seeded;
  5. baseline JPEG, 4:2:0, sized to stay under the game's 4 MB limit.

Usage: photo_finish.py RENDER.png OUT.jpg [--seed N] [--nlm H] [--quality Q]
Needs python3-opencv, python3-numpy and python3-pil (Debian packages).
"""
import argparse
import io
import sys
import time

import cv2
import numpy as np
from PIL import Image

LIMIT = 4 * 1024 * 1024 - 64 * 1024  # leave room below the 4 MB check


def finish(src, seed, nlm_h, nlm_hc):
    img = cv2.imread(src, cv2.IMREAD_UNCHANGED)
    if img is None:
        sys.exit(f"photo_finish: cannot read {src}")
    if img.dtype == np.uint16:
        img = (img.astype(np.float32) / 257.0 + 0.5).clip(0, 255).astype(np.uint8)
    img = img[:, :, :3]
    t = time.time()
    den = cv2.fastNlMeansDenoisingColored(img, None, nlm_h, nlm_hc, 5, 15)
    print(f"photo_finish: non-local means h={nlm_h}/{nlm_hc} in {time.time() - t:.0f} s")
    f = den.astype(np.float32)
    blur = cv2.GaussianBlur(f, (0, 0), 1.2)
    f = f + 0.35 * (f - blur)
    h, w = f.shape[:2]
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    r2 = ((xx - w / 2) / (w / 2)) ** 2 + ((yy - h / 2) / (h / 2)) ** 2
    vig = 1.0 - 0.16 * np.clip(r2 / 2.0, 0, 1) ** 1.4
    f *= vig[..., None]
    rng = np.random.default_rng(seed)
    lum = rng.standard_normal((h, w)).astype(np.float32)
    lum = cv2.GaussianBlur(lum, (0, 0), 0.6) * 2.2
    chroma = cv2.GaussianBlur(rng.standard_normal((h, w, 3)).astype(np.float32), (0, 0), 1.2)
    # Grain shows most in the mid-tones, as in a real sensor's output.
    mid = f.mean(axis=2, keepdims=True) / 255.0
    amp = 3.2 * (0.35 + 2.6 * mid * (1 - mid))
    f = f + amp * lum[..., None] + 0.9 * chroma
    return np.clip(f + 0.5, 0, 255).astype(np.uint8)


def save_jpeg(bgr, out, quality):
    rgb = Image.fromarray(bgr[:, :, ::-1].copy(), "RGB")
    q = quality
    while True:
        buf = io.BytesIO()
        rgb.save(buf, "JPEG", quality=q, subsampling=2, optimize=True, progressive=False)
        if buf.tell() <= LIMIT or q <= 60:
            break
        q -= 3
    with open(out, "wb") as fh:
        fh.write(buf.getvalue())
    print(f"photo_finish: {out}: {rgb.size[0]} x {rgb.size[1]}, quality {q}, "
          f"{buf.tell() / 1048576:.2f} MiB")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("render")
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=1917)
    ap.add_argument("--nlm", type=float, default=5.0)
    ap.add_argument("--nlm-colour", type=float, default=6.0)
    ap.add_argument("--quality", type=int, default=90)
    a = ap.parse_args()
    save_jpeg(finish(a.render, a.seed, a.nlm, a.nlm_colour), a.out, a.quality)


if __name__ == "__main__":
    main()
