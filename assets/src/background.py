#!/usr/bin/python3
"""Paints assets/background.jpg: an abandoned farmhouse in a dry field.

The game stretches the picture over a 1920 x 998 area, so the scene is laid
out in those "screen units" (u, v) and mapped to the 3872 x 2592 pixel grid;
shapes therefore look right once the game squashes the picture.

Everything is procedural and seeded, so a run always gives the same file.
Needs numpy and PIL (Debian: python3-numpy, python3-pil).
"""
import math
import random
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

W, H = 3872, 2592
SU, SV = W / 1920.0, H / 998.0
HORIZON = 600.0  # v of the far field edge


def P(u, v):
    return (u * SU, v * SV)


def fbm(rng, h, w, cell, octaves=5, gain=0.5, aspect=1.0):
    """Fractal value noise in [-1, 1]-ish, `cell` = size of the coarsest
    feature in pixels, `aspect` > 1 stretches features horizontally."""
    out = np.zeros((h, w), np.float32)
    amp, total = 1.0, 0.0
    for _ in range(octaves):
        cw = max(cell * aspect, 2.0)
        ch = max(cell, 2.0)
        gw = int(math.ceil(w / cw)) + 3
        gh = int(math.ceil(h / ch)) + 3
        g = rng.standard_normal((gh, gw)).astype(np.float32)
        img = Image.fromarray(g, "F").resize((int(gw * cw), int(gh * ch)),
                                             Image.BICUBIC)
        a = np.asarray(img)
        oy = int(rng.integers(0, max(1, a.shape[0] - h)))
        ox = int(rng.integers(0, max(1, a.shape[1] - w)))
        out += amp * a[oy:oy + h, ox:ox + w]
        total += amp
        amp *= gain
        cell /= 2.0
    return out / total


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def poly_mask(points, size=(W, H)):
    m = Image.new("L", size, 0)
    ImageDraw.Draw(m).polygon([tuple(p) for p in points], fill=255)
    return np.asarray(m, np.float32) / 255.0


def lerp(a, b, t):
    return a + (b - a) * t


def col(c):
    return np.array(c, np.float32)


class Canvas:
    def __init__(self):
        self.a = np.zeros((H, W, 3), np.float32)

    def put(self, mask, colour):
        """Paint colour (array HxWx3 or rgb triple) where mask (HxW 0..1)."""
        m = mask[..., None]
        self.a = self.a * (1 - m) + np.asarray(colour, np.float32) * m


# ---------------------------------------------------------------- sky
def paint_sky(cv, rng):
    yy = np.linspace(0, 1, H, dtype=np.float32)[:, None]
    top = col((92, 96, 104))
    bottom = col((160, 160, 156))
    g = np.clip(yy / (HORIZON * SV / H), 0, 1)[..., None] ** 1.3
    sky = np.broadcast_to(lerp(top, bottom, g), (H, W, 3)).copy()

    # Three cloud decks, the far ones smaller and paler.
    for cell, thr, aspect, lit, dark, vmax in (
            (900, -0.05, 2.6, 146, 70, 0.75),
            (500, 0.05, 3.2, 165, 95, 0.95),
            (260, 0.10, 4.0, 172, 118, 1.0)):
        n = fbm(rng, H, W, cell, octaves=6, gain=0.55, aspect=aspect)
        n = n / (n.std() + 1e-6)
        d = smoothstep(thr, thr + 0.9, n)
        # Light from above: the upper rim brighter, underside darker.
        shift = int(cell * 0.12)
        below = np.roll(d, -shift, axis=0)
        shade = np.clip(0.5 + 1.4 * (d - below), 0, 1)
        cloud = lerp(col((dark,) * 3), col((lit, lit, lit - 4)), shade[..., None])
        w = (d * 0.85 * vmax)[..., None]
        sky = sky * (1 - w) + cloud * w
    # Haze near the horizon.
    hz = np.exp(-((yy * H - HORIZON * SV) / (90 * SV)) ** 2)[..., None]
    sky = lerp(sky, col((150, 150, 146)), hz * 0.5)
    cv.a[:] = sky


def paint_far_trees(cv, rng):
    """A hazy line of woods on the horizon."""
    x = np.arange(W)
    line = np.zeros(W, np.float32)
    for cell, amp in ((900, 14), (260, 9), (70, 6), (22, 4)):
        g = rng.standard_normal(W // cell + 3)
        line += amp * np.interp(x / cell, np.arange(len(g)), g)
    # Individual crowns as bumps.
    crowns = np.zeros(W, np.float32)
    cx = 0
    while cx < W:
        r = rng.uniform(20, 70)
        hgt = rng.uniform(8, 34)
        d = (x - cx) / r
        crowns = np.maximum(crowns, hgt * np.sqrt(np.clip(1 - d * d, 0, 1)))
        cx += r * rng.uniform(0.6, 1.4)
    top_v = HORIZON - 6 - 0.45 * crowns - 0.5 * line
    top_y = top_v * SV
    yy = np.arange(H)[:, None]
    mask = (yy > top_y[None, :]).astype(np.float32)
    mask *= (yy < (HORIZON + 10) * SV)
    tex = fbm(rng, H, W, 30, octaves=4)
    base = col((84, 84, 86))
    c = base[None, None, :] * (1 + 0.12 * tex[..., None])
    c = lerp(c, col((70, 62, 58)), 0.3)
    m = Image.fromarray((mask * 255).astype(np.uint8)).filter(
        ImageFilter.GaussianBlur(2.5))
    cv.put(np.asarray(m, np.float32) / 255.0, c)


# -------------------------------------------------------------- field
def paint_field(cv, rng):
    yy = np.arange(H, dtype=np.float32)[:, None]
    hy = HORIZON * SV
    depth = np.clip((yy - hy) / (H - hy), 0, 1)  # 0 far .. 1 near
    far = col((132, 114, 80))
    near = col((84, 68, 44))
    base = lerp(far, near, depth[..., None] ** 0.8)
    patches = fbm(rng, H, W, 400, octaves=5, aspect=3.0)
    olive = col((96, 92, 58))
    straw = col((168, 140, 90))
    base = base * (1 + 0.22 * patches[..., None])
    base = lerp(base, olive, np.clip(-patches, 0, 1)[..., None] * 0.5)
    base = lerp(base, straw, np.clip(patches - 0.3, 0, 1)[..., None] * 0.4)
    fine = fbm(rng, H, W, 12, octaves=3)
    base *= (1 + 0.08 * fine[..., None])
    mask = np.broadcast_to((yy >= hy).astype(np.float32), (H, W))
    cv.put(mask, base)

    # A worn track from the porch steps towards the viewer.
    path = [P(598, 694), P(646, 694), P(760, 800), P(980, 998), P(700, 998),
            P(640, 800)]
    pm = poly_mask(path)
    pm = np.asarray(Image.fromarray((pm * 255).astype(np.uint8)).filter(
        ImageFilter.GaussianBlur(25)), np.float32) / 255.0
    dirt = col((104, 92, 76)) * (1 + 0.15 * fine[..., None])
    cv.put(pm * 0.75, dirt)
    return pm


def grass_strokes(img, rng, v_from, v_to, count, exclude=None, scale=1.0):
    """Thousands of thin curved blades; longer ones nearer the viewer."""
    d = ImageDraw.Draw(img)
    hy = HORIZON * SV
    for _ in range(count):
        v = v_from + (v_to - v_from) * (rng.random() ** 0.75)
        x = rng.random() * W
        y = v * SV
        depth = max(0.0, (y - hy) / (H - hy))
        if exclude is not None:
            xi, yi = int(min(W - 1, x)), int(min(H - 1, y))
            if exclude[yi, xi] > 0.5 and rng.random() < 0.85:
                continue
        length = (6 + 110 * depth ** 1.3) * rng.uniform(0.5, 1.3) * scale
        lean = rng.normal(0, 0.35)
        bend = rng.normal(0, 0.25)
        width = 1 if depth < 0.35 else (2 if depth < 0.8 else 3)
        tone = rng.random()
        shade = 0.55 + 0.65 * tone
        if tone < 0.3:
            c = (int(70 * shade), int(56 * shade), int(34 * shade))
        elif tone < 0.85:
            c = (int(132 * shade), int(110 * shade), int(70 * shade))
        else:
            c = (int(160 * shade), int(140 * shade), int(98 * shade))
        c = tuple(min(230, v_) for v_ in c)
        pts = [(x, y)]
        a = lean
        seg = length / 3
        px, py = x, y
        for _k in range(3):
            a += bend
            px += math.sin(a) * seg
            py -= math.cos(a) * seg
            pts.append((px, py))
        d.line(pts, fill=c, width=width)


# -------------------------------------------------------------- house
class Quad:
    """A wall or roof plane given by four corners (pixel coords):
    p00 top-left, p10 top-right, p01 bottom-left, p11 bottom-right.
    (s, t) run 0..1 across and down; computed by inverse bilinear mapping
    approximated per column (edges left/right are vertical or straight)."""

    def __init__(self, p00, p10, p01, p11):
        self.p = [np.array(q, np.float64) for q in (p00, p10, p01, p11)]

    def at(self, s, t):
        p00, p10, p01, p11 = self.p
        top = p00 + (p10 - p00) * s
        bot = p01 + (p11 - p01) * s
        return tuple(top + (bot - top) * t)

    def quad(self, s0, s1, t0, t1):
        return [self.at(s0, t0), self.at(s1, t0), self.at(s1, t1),
                self.at(s0, t1)]

    def outline(self):
        return self.quad(0, 1, 0, 1)

    def coords(self, x0, x1, y0, y1):
        """(s, t) for every pixel of a box; s from x, t from the vertical
        position between the top and bottom edges at that x (good for walls
        whose side edges are vertical)."""
        p00, p10, p01, p11 = self.p
        xs = np.arange(x0, x1, dtype=np.float64)
        ys = np.arange(y0, y1, dtype=np.float64)
        s = (xs - p00[0]) / (p10[0] - p00[0])
        top = p00[1] + (p10[1] - p00[1]) * s
        bot = p01[1] + (p11[1] - p01[1]) * s
        t = (ys[:, None] - top[None, :]) / (bot - top)[None, :]
        return np.broadcast_to(s[None, :], t.shape), t


def box_of(points, pad=4):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (max(0, int(min(xs)) - pad), min(W, int(max(xs)) + pad + 1),
            max(0, int(min(ys)) - pad), min(H, int(max(ys)) + pad + 1))


def siding(rng, s, t, boards, seams_per_board, paint_amt, light):
    """Weathered clapboard: per-board colour, overlap shadow, grain,
    peeling paint, a few missing boards."""
    h, w = t.shape
    bt = t * boards
    idx = np.floor(bt).astype(np.int64)
    local = bt - idx
    nb = int(boards) + 40
    off = 20
    ii = np.clip(idx + off, 0, nb - 1)
    board_tone = rng.uniform(0.78, 1.12, nb).astype(np.float32)
    board_hue = rng.uniform(-1, 1, nb).astype(np.float32)
    # Board end seams staggered per board.
    seam_phase = rng.uniform(0, 1, nb).astype(np.float32)
    sp = s * seams_per_board + seam_phase[ii]
    seg = np.floor(sp).astype(np.int64)
    seg_tone = ((np.sin(seg * 12.9898 + ii * 78.233) * 43758.5453) % 1.0)
    seam = np.abs(sp - np.round(sp)) < (0.0025 * seams_per_board)
    tone = board_tone[ii] * (0.92 + 0.16 * seg_tone.astype(np.float32))

    wood = col((112, 102, 90))
    warm = col((120, 100, 80))
    c = lerp(wood, warm, (0.5 + 0.5 * board_hue[ii])[..., None])
    c = c * tone[..., None]

    # Grain: streaks along the board.
    grain = fbm(rng, h, w, 60, octaves=4, aspect=12.0)
    c *= (1 + 0.13 * grain[..., None])
    # Peeling old white paint.
    pn = fbm(rng, h, w, 110, octaves=5, aspect=5.0)
    paint = smoothstep(0.15, 0.35, pn * 0.5 + paint_amt)
    c = lerp(c, col((172, 168, 156)) * (0.92 + 0.1 * grain[..., None]),
             paint[..., None])
    # Overlap shadow at the top of each board, lit lower lip.
    prof = np.where(local < 0.14, 0.45 + 2.5 * local, 0.85 + 0.22 * local)
    c *= prof[..., None].astype(np.float32)
    c[seam] *= 0.45
    # Grime running down from the top and rising damp at the bottom.
    grime = fbm(rng, h, w, 90, octaves=4, aspect=0.15)
    c *= (1 - 0.18 * np.clip(grime, 0, 1))[..., None]
    c *= light
    # Missing boards: dark gaps with a stud behind.
    gaps = np.zeros((h, w), bool)
    for _ in range(5):
        b = rng.integers(2, int(boards) - 2)
        sa = rng.uniform(0, 0.8)
        sb = sa + rng.uniform(0.12, 0.3)
        gaps |= (idx == b) & (s > sa) & (s < sb)
    c[gaps] = col((30, 25, 22))
    return c


def paint_wall(cv, rng, quad, boards, seams, paint_amt, light, extra=None):
    outline = quad.outline() if extra is None else extra
    x0, x1, y0, y1 = box_of(outline)
    s, t = quad.coords(x0, x1, y0, y1)
    c = siding(rng, s, t, boards, seams, paint_amt, light)
    m = poly_mask(outline)[y0:y1, x0:x1]
    sub = cv.a[y0:y1, x0:x1]
    cv.a[y0:y1, x0:x1] = sub * (1 - m[..., None]) + c * m[..., None]


def shade_poly(cv, points, factor, blur=0):
    m = Image.new("L", (W, H), 0)
    ImageDraw.Draw(m).polygon([tuple(p) for p in points], fill=255)
    if blur:
        m = m.filter(ImageFilter.GaussianBlur(blur))
    mm = np.asarray(m, np.float32)[..., None] / 255.0
    cv.a *= (1 - mm * (1 - factor))


def plane_noise(rng, a, b, sa, sb):
    """Noise looked up in a plane's own coordinates (a across, b along),
    with features sa x sb units big; used to run streaks down a roof."""
    n = 512
    g = fbm(rng, n, n, 64, octaves=4)
    ia = (np.floor(a / sa * 64) % n).astype(np.int64)
    ib = (np.floor(b / sb * 64) % n).astype(np.int64)
    return g[ib, ia]


def roof(cv, rng, eave_l, eave_r, ridge_l, ridge_r, ribs, light, holes=()):
    """Corrugated metal, red paint gone to rust: ribs down the slope,
    panel-to-panel colour, rust streaks running from the ridge."""
    pts = [ridge_l, ridge_r, eave_r, eave_l]
    x0, x1, y0, y1 = box_of(pts)
    ys, xs = np.mgrid[y0:y1, x0:x1].astype(np.float64)
    # Affine (s along eave, r from eave to ridge).
    E0 = np.array(eave_l)
    A = np.array(eave_r) - E0
    B = np.array(ridge_l) - E0
    det = A[0] * B[1] - A[1] * B[0]
    dx, dy = xs - E0[0], ys - E0[1]
    s = (dx * B[1] - dy * B[0]) / det
    r = (A[0] * dy - A[1] * dx) / det
    h, w = s.shape
    rib = 0.5 + 0.5 * np.sin(2 * np.pi * s * ribs)
    panel = np.floor(s * ribs / 6).astype(np.int64)
    npanel = int(ribs / 6) + 3
    ptone = rng.uniform(0.88, 1.08, npanel)[np.clip(panel, 0, npanel - 1)]
    prust = rng.uniform(0.2, 0.9, npanel)[np.clip(panel, 0, npanel - 1)]
    red = col((112, 42, 32))
    rust = col((138, 72, 38))
    dark = col((58, 30, 24))
    streak = plane_noise(rng, s * ribs, r, 1.5, 0.6)
    blotch = fbm(rng, h, w, 160, octaves=5)
    amt = np.clip(prust + 0.7 * streak + 0.3 * blotch, 0, 1)
    c = lerp(red, rust, amt[..., None])
    c = lerp(c, dark, np.clip(-streak * 1.5 - 0.2, 0, 1)[..., None])
    c = lerp(c, col((138, 120, 108)), np.clip(blotch - 0.55, 0, 1)[..., None])
    c *= ptone[..., None]
    c *= (0.66 + 0.46 * rib ** 1.5)[..., None]
    fine = fbm(rng, h, w, 8, octaves=2)
    c *= (1 + 0.07 * fine[..., None])
    # Darker towards the eave where water runs off; a lip at the ridge.
    c *= (0.9 + 0.12 * np.clip(r, 0, 1))[..., None]
    c *= light
    # Panel seams.
    ps = (s * ribs / 6) % 1.0
    c[(ps < 0.015)] *= 0.6
    for (sa, sb, ra, rb) in holes:
        hole = (s > sa) & (s < sb) & (r > ra) & (r < rb)
        c[hole] = col((24, 20, 18))
        rafter = hole & (((s - sa) * ribs / 2.2) % 1.0 < 0.18)
        c[rafter] = col((62, 52, 44))
    m = poly_mask(pts)[y0:y1, x0:x1]
    sub = cv.a[y0:y1, x0:x1]
    cv.a[y0:y1, x0:x1] = sub * (1 - m[..., None]) + c * m[..., None]


def chimney(cv, rng, x0u, x1u, topv, basev):
    x0, x1 = int(x0u * SU), int(x1u * SU)
    y0, y1 = int(topv * SV), int(basev * SV)
    h, w = y1 - y0, x1 - x0
    ys, xs = np.mgrid[0:h, 0:w]
    bh, bw = 17, 46
    row = ys // bh
    xo = xs + (row % 2) * (bw // 2)
    bidx = row * 1000 + xo // bw
    tone = ((np.sin(bidx * 12.9898) * 43758.5453) % 1.0)
    brick = lerp(col((118, 52, 38)), col((150, 76, 54)), tone[..., None])
    brick = lerp(brick, col((80, 40, 34)), (tone > 0.85)[..., None] * 0.7)
    mortar = ((ys % bh) < 3) | ((xo % bw) < 3)
    brick[mortar] = col((120, 112, 100))
    n = fbm(rng, h, w, 40, octaves=4)
    brick *= (1 + 0.14 * n[..., None])
    # Soot at the top, right side in shade.
    brick *= (1 - 0.45 * np.exp(-ys / 60.0))[..., None]
    brick *= np.where(xs > w * 0.68, 0.72, 1.0)[..., None]
    cv.a[y0:y1, x0:x1] = brick
    # Cap stones.
    cap = (int((x0u - 5) * SU), int((topv - 8) * SV), int((x1u + 5) * SU),
           int(topv * SV))
    cn = fbm(rng, cap[3] - cap[1], cap[2] - cap[0], 20, octaves=3)
    cv.a[cap[1]:cap[3], cap[0]:cap[2]] = (
        col((72, 66, 62)) * (1 + 0.15 * cn[..., None]))


def window(draw, rng, q, kind, inside=(20, 18, 20)):
    """q: Quad of the opening.  kind: 'broken', 'dark', 'boarded'."""
    frame = (150, 146, 136)
    draw.polygon(q.quad(-0.1, 1.1, -0.06, 1.06), fill=(58, 52, 46))
    draw.polygon(q.quad(-0.07, 1.07, -0.04, 1.04), fill=frame)
    draw.polygon(q.outline(), fill=inside)
    if kind == "boarded":
        for k in range(4):
            t0 = 0.05 + k * 0.24 + rng.uniform(-0.03, 0.03)
            tilt = rng.uniform(-0.08, 0.08)
            tone = rng.uniform(0.75, 1.1)
            c = tuple(int(v * tone) for v in (86, 74, 60))
            draw.polygon([q.at(-0.08, t0 + tilt), q.at(1.08, t0 - tilt),
                          q.at(1.08, t0 - tilt + 0.17),
                          q.at(-0.08, t0 + tilt + 0.17)], fill=c)
            draw.line([q.at(-0.08, t0 + tilt + 0.17),
                       q.at(1.08, t0 - tilt + 0.17)], fill=(40, 34, 28), width=2)
        return
    # Panes: 2 x 2 sash with remnants of glass.
    panes = [(0, 0.5, 0, 0.5), (0.5, 1, 0, 0.5), (0, 0.5, 0.5, 1),
             (0.5, 1, 0.5, 1)]
    for (s0, s1, t0, t1) in panes:
        if kind == "dark":
            g = rng.uniform(0, 1)
            glass = (int(34 + 22 * g), int(36 + 22 * g), int(42 + 22 * g))
            draw.polygon(q.quad(s0, s1, t0, t1), fill=glass)
            draw.polygon([q.at(s0, t0), q.at(s0 + (s1 - s0) * 0.6, t0),
                          q.at(s0, t0 + (t1 - t0) * 0.7)],
                         fill=tuple(v + 14 for v in glass))
        elif rng.random() < 0.55:
            # A shard left in the corner with a jagged edge.
            g = rng.uniform(0, 1)
            glass = (int(80 + 40 * g), int(84 + 40 * g), int(90 + 38 * g))
            corner = rng.integers(0, 4)
            cs = [s0, s1][corner % 2]
            ct = [t0, t1][corner // 2]
            os_ = [s1, s0][corner % 2]
            ot = [t1, t0][corner // 2]
            pts = [q.at(cs, ct)]
            n = 5
            for k in range(n + 1):
                f = k / n
                rr = rng.uniform(0.25, 0.9)
                ss = cs + (os_ - cs) * (1 - f) * rr
                tt = ct + (ot - ct) * f * rr
                pts.append(q.at(ss, tt))
            draw.polygon(pts, fill=glass)
    # Muntins.
    mc = (132, 128, 118)
    draw.line([q.at(0.5, 0), q.at(0.5, 1)], fill=mc, width=7)
    draw.line([q.at(0, 0.5), q.at(1, 0.5)], fill=mc, width=9)
    # Sill.
    draw.polygon(q.quad(-0.14, 1.14, 1.04, 1.11), fill=(128, 122, 110))


def paint_house(cv, rng):
    # Corners in screen units.
    fl, fr = 385.0, 865.0  # front wall left/right
    ft, fb = 405.0, 700.0  # eaves / ground (front)
    sr = 1010.0            # far end of the side wall
    st, sb = 418.0, 684.0  # side wall eaves / ground at the far end
    apex = (943.0, 286.0)

    front = Quad(P(fl, ft), P(fr, ft), P(fl, fb), P(fr, fb))
    side = Quad(P(fr, ft), P(sr, st), P(fr, fb), P(sr, sb))

    # Gable triangle shares the side wall's boards.
    gable = [P(fr, ft), P(*apex), P(sr, st), P(sr, sb), P(fr, fb)]
    paint_wall(cv, rng, side, 33, 1.6, -0.15, 0.74, extra=gable)
    paint_wall(cv, rng, front, 34, 2.6, 0.0, 0.95)

    # Corner board and shade under the eaves.
    d = Image.fromarray(np.clip(cv.a, 0, 255).astype(np.uint8))
    dr = ImageDraw.Draw(d)
    dr.polygon([P(fr - 7, ft), P(fr + 3, ft), P(fr + 3, fb), P(fr - 7, fb)],
               fill=(118, 112, 100))
    dr.polygon([P(fl, ft), P(fl + 7, ft), P(fl + 7, fb), P(fl, fb)],
               fill=(126, 120, 108))

    # Upper windows: three on the front, one in the gable end.
    kinds = ["broken", "boarded", "broken"]
    for i, u in enumerate((450, 590, 760)):
        q = Quad(P(u, 440), P(u + 58, 440), P(u, 525), P(u + 58, 525))
        window(dr, rng, q, kinds[i])
    window(dr, rng, Quad(side.at(0.38, 0.12), side.at(0.66, 0.12),
                         side.at(0.38, 0.40), side.at(0.66, 0.40)), "dark")
    window(dr, rng, Quad(side.at(0.42, -0.36), side.at(0.6, -0.36),
                         side.at(0.42, -0.2), side.at(0.6, -0.2)), "broken")
    # Ground floor behind the porch.
    for u in (430, 760):
        q = Quad(P(u, 590), P(u + 58, 590), P(u, 672), P(u + 58, 672))
        window(dr, rng, q, "broken")
    window(dr, rng, Quad(side.at(0.36, 0.66), side.at(0.64, 0.66),
                         side.at(0.36, 0.92), side.at(0.64, 0.92)), "boarded")
    # Door hanging open: a dark doorway with the door leaf ajar.
    dr.polygon([P(600, 582), P(652, 582), P(652, 694), P(600, 694)],
               fill=(60, 52, 44))
    dr.polygon([P(604, 586), P(648, 586), P(648, 694), P(604, 694)],
               fill=(16, 14, 14))
    dr.polygon([P(604, 586), P(622, 592), P(622, 692), P(604, 694)],
               fill=(86, 76, 64))
    cv.a = np.asarray(d, np.float32).copy()

    # Main roof, front slope, with one hole where panels blew away.
    roof(cv, rng, P(fl - 22, ft + 8), P(fr + 14, ft + 8), P(fl + 40, 286),
         P(apex[0] + 2, apex[1]), 120, 0.95, holes=((0.62, 0.71, 0.45, 0.72),))
    # Rake trim on the gable edge.
    d = Image.fromarray(np.clip(cv.a, 0, 255).astype(np.uint8))
    dr = ImageDraw.Draw(d)
    dr.line([P(fr + 14, ft + 8), P(apex[0] + 2, apex[1] - 2), P(sr + 12, st + 6)],
            fill=(70, 40, 30), width=int(5 * SU))
    dr.line([P(fr + 14, ft + 10), P(apex[0] + 2, apex[1] + 2)],
            fill=(104, 56, 40), width=int(2 * SU))
    cv.a = np.asarray(d, np.float32).copy()
    chimney(cv, rng, 540, 575, 212, 325)

    # Shadow under the eaves.
    shade_poly(cv, [P(fl, ft + 8), P(fr, ft + 8), P(fr, ft + 28),
                    P(fl, ft + 28)], 0.55, blur=18)
    shade_poly(cv, [P(fr, ft), P(apex[0], apex[1] + 10), P(sr, st),
                    P(sr, st + 10), P(apex[0], apex[1] + 24), P(fr, ft + 14)],
               0.7, blur=14)

    # Porch: shadowed wall behind it, a sagging tin roof on posts.
    shade_poly(cv, [P(fl, 560), P(fr, 560), P(fr, fb), P(fl, fb)], 0.58,
               blur=10)
    roof(cv, rng, P(fl - 18, 586), P(fr + 10, 592), P(fl - 6, 548),
         P(fr + 4, 550), 100, 0.88)
    d = Image.fromarray(np.clip(cv.a, 0, 255).astype(np.uint8))
    dr = ImageDraw.Draw(d)
    dr.line([P(fl - 18, 587), P(fr + 10, 593)], fill=(56, 34, 26),
            width=int(3 * SU))
    for i, u in enumerate((392, 500, 700, 852)):
        top = 588 + 6 * (u - fl) / (fr - fl)
        lean = [0, 0, 5, -3][i]
        tone = rng.uniform(0.85, 1.05)
        c = tuple(int(v * tone) for v in (128, 120, 106))
        dr.polygon([P(u, top), P(u + 9, top), P(u + 9 + lean, 702),
                    P(u + lean, 702)], fill=c)
        dr.line([P(u + 9, top), P(u + 9 + lean, 702)], fill=(66, 60, 52),
                width=int(2.5 * SU))
    # Porch floor and steps.
    dr.polygon([P(fl - 10, 694), P(fr + 6, 694), P(fr + 6, 706),
                P(fl - 10, 706)], fill=(92, 82, 70))
    dr.polygon([P(fl - 10, 706), P(fr + 6, 706), P(fr + 6, 712),
                P(fl - 10, 712)], fill=(44, 38, 34))
    for k in range(2):
        dr.polygon([P(596 - 6 * k, 706 + 8 * k), P(656 + 6 * k, 706 + 8 * k),
                    P(656 + 6 * k, 714 + 8 * k), P(596 - 6 * k, 714 + 8 * k)],
                   fill=(96 - 14 * k, 86 - 14 * k, 72 - 12 * k))
    cv.a = np.asarray(d, np.float32).copy()
    # Soft contact shadow on the ground.
    shade_poly(cv, [P(fl - 20, 700), P(sr + 30, 682), P(sr + 40, 700),
                    P(fr + 20, 730), P(fl - 30, 730)], 0.6, blur=30)


# -------------------------------------------------------------- trees
def tree(draw, rng, base_u, base_v, height, width, lean, colour, leaves=0.0,
         min_w=0.2, spread=1.0):
    """Recursive bare tree in screen units."""
    segs = []

    def branch(u, v, ang, length, wdt, depth, main):
        if wdt < min_w or depth > 14:
            if leaves and rng.random() < leaves:
                segs.append(("leaf", u, v))
            return
        n = 3
        pts = [(u, v)]
        a = ang
        for _ in range(n):
            a += rng.normal(0, 0.12)
            u += math.sin(a) * length / n
            v -= math.cos(a) * length / n
            pts.append((u, v))
        segs.append(("b", pts, wdt))
        kids = 2 if rng.random() < (0.75 if depth < 2 else 0.45) else 3
        for k in range(kids):
            if k == 0:
                na = a + rng.normal(0, 0.15) - 0.08 * math.sin(a)
                nl = length * rng.uniform(0.74, 0.88)
                nw = wdt * rng.uniform(0.7, 0.8)
            else:
                side = 1 if (k % 2) else -1
                if rng.random() < 0.5:
                    side = -side
                na = a + side * rng.uniform(0.3, 0.8) * spread
                nl = length * rng.uniform(0.6, 0.82)
                nw = wdt * rng.uniform(0.45, 0.62)
            branch(u, v, na, nl, nw, depth + 1, main and k == 0)

    branch(base_u, base_v, lean, height * 0.3, width, 0, True)
    for s in segs:
        if s[0] == "b":
            pts, wdt = s[1], s[2]
            pw = max(1, int(round(wdt * SU)))
            px = [P(a, b) for a, b in pts]
            draw.line(px, fill=colour, width=pw)
            if pw > 3:
                for x, y in px[1:-1]:
                    r = pw / 2
                    draw.ellipse([x - r, y - r, x + r, y + r], fill=colour)
    for s in segs:
        if s[0] == "leaf":
            x, y = P(s[1], s[2])
            r = rng.uniform(1.5, 3.5)
            t = rng.random()
            c = (int(110 + 40 * t), int(58 + 24 * t), int(28 + 10 * t))
            draw.ellipse([x - r, y - r * 0.7, x + r, y + r * 0.7], fill=c)


def fence(draw, rng, start, end, posts):
    """Old split-rail fence in screen units, posts leaning, rails missing."""
    (u0, v0), (u1, v1) = start, end
    tops = []
    for i in range(posts):
        f = i / (posts - 1)
        u, v = u0 + (u1 - u0) * f, v0 + (v1 - v0) * f
        scale = 0.5 + 0.9 * (v - HORIZON) / (998 - HORIZON)
        hgt = 100 * scale * rng.uniform(0.85, 1.05)
        wdt = 9 * scale
        lean = rng.normal(0, 0.09)
        top = (u + math.sin(lean) * hgt, v - math.cos(lean) * hgt)
        tone = rng.uniform(0.8, 1.1)
        c = tuple(int(x * tone) for x in (96, 86, 74))
        draw.polygon([P(u - wdt / 2, v), P(u + wdt / 2, v),
                      P(top[0] + wdt / 2, top[1]), P(top[0] - wdt / 2, top[1])],
                     fill=c)
        draw.line([P(u + wdt / 2, v), P(top[0] + wdt / 2, top[1])],
                  fill=(52, 46, 40), width=max(1, int(wdt * 0.5)))
        tops.append((u, v, top, hgt, wdt))
    for (a, b) in zip(tops, tops[1:]):
        for level in (0.35, 0.75):
            if rng.random() < 0.25:
                continue  # rail gone
            ua = a[0] + (a[2][0] - a[0]) * level
            va = a[1] + (a[2][1] - a[1]) * level
            ub = b[0] + (b[2][0] - b[0]) * level
            vb = b[1] + (b[2][1] - b[1]) * level
            if rng.random() < 0.2:  # broken, hanging down
                ub, vb = (ua + ub) / 2, (va + vb) / 2 + rng.uniform(6, 16)
            th = a[4] * 0.7
            tone = rng.uniform(0.8, 1.1)
            c = tuple(int(x * tone) for x in (104, 94, 80))
            draw.polygon([P(ua, va - th / 2), P(ub, vb - th / 2),
                          P(ub, vb + th / 2), P(ua, va + th / 2)], fill=c)
            draw.line([P(ua, va + th / 2), P(ub, vb + th / 2)],
                      fill=(50, 44, 38), width=max(1, int(th * 0.6)))


# -------------------------------------------------------------- main
def main(out_path):
    rng = np.random.default_rng(1873)
    cv = Canvas()
    paint_sky(cv, rng)
    trng = random.Random(7)

    class R:  # numpy-like wrapper around random.Random for tree()
        def __init__(self, r):
            self.r = r

        def random(self):
            return self.r.random()

        def normal(self, m, s):
            return self.r.gauss(m, s)

        def uniform(self, a, b):
            return self.r.uniform(a, b)

    tr = R(trng)
    # Woods along the horizon: a hazy band and many small bare trees,
    # softened together for the distance.
    paint_far_trees(cv, rng)
    img = Image.fromarray(np.clip(cv.a, 0, 255).astype(np.uint8))
    dr = ImageDraw.Draw(img)
    u = -20.0
    while u < 1940:
        hgt = tr.uniform(40, 95)
        g = int(tr.uniform(84, 100))
        tree(dr, tr, u, HORIZON + 2, hgt, tr.uniform(1.6, 2.6),
             tr.normal(0, 0.06), (g, g - 2, g), min_w=0.35, spread=1.2)
        u += tr.uniform(14, 40)
    img = img.filter(ImageFilter.GaussianBlur(2.2))
    cv.a = np.asarray(img, np.float32).copy()
    path_mask = paint_field(cv, rng)

    # Distant grass before the house so the house stands on it.
    img = Image.fromarray(np.clip(cv.a, 0, 255).astype(np.uint8))
    grass_strokes(img, rng, HORIZON, 700, 60000)
    # Mid-distance trees behind the house's right side.
    dr = ImageDraw.Draw(img)
    tree(dr, tr, 1120, 660, 290, 13, -0.05, (70, 64, 60), leaves=0.01)
    cv.a = np.asarray(img, np.float32).copy()

    paint_house(cv, rng)

    img = Image.fromarray(np.clip(cv.a, 0, 255).astype(np.uint8))
    grass_strokes(img, rng, 640, 716, 50000, exclude=path_mask)
    dr = ImageDraw.Draw(img)
    fence(dr, tr, (1060, 716), (1930, 800), 12)
    grass_strokes(img, rng, 716, 998, 120000, exclude=path_mask)
    # Big trees on both sides in the foreground.
    tree(dr, tr, 1560, 760, 400, 30, 0.06, (48, 42, 38), leaves=0.005)
    tree(dr, tr, 1830, 800, 380, 26, -0.1, (44, 38, 34), leaves=0.005)
    tree(dr, tr, 175, 830, 440, 32, 0.08, (46, 40, 36), leaves=0.005)
    # Tall grass at the trees' feet.
    grass_strokes(img, rng, 800, 998, 40000, exclude=path_mask, scale=1.3)
    cv.a = np.asarray(img, np.float32).copy()

    # Finish: soften, tone, vignette, film grain.
    img = Image.fromarray(np.clip(cv.a, 0, 255).astype(np.uint8))
    img = img.filter(ImageFilter.GaussianBlur(0.8))
    a = np.asarray(img, np.float32)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    r2 = ((xx / W - 0.45) / 0.75) ** 2 + ((yy / H - 0.45) / 0.75) ** 2
    vig = 1 - 0.35 * np.clip(r2, 0, 1.4) ** 1.5
    a = a * vig[..., None]
    # Slightly cool, desaturated grade.
    grey = a.mean(axis=2, keepdims=True)
    a = lerp(grey, a, 0.9) * col((0.97, 0.98, 1.0)) * 0.94
    a += rng.normal(0, 3.5, (H, W, 1)).astype(np.float32)
    out = Image.fromarray(np.clip(a, 0, 255).astype(np.uint8))
    out.save(out_path, "JPEG", quality=86, optimize=True, progressive=False,
             subsampling=2)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "background.jpg")
