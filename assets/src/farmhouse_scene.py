"""Builds the farmhouse scene from nothing in Blender and renders it.

An abandoned two-storey clapboard farmhouse with a rusty corrugated roof and
a brick chimney, in a field of dry grass, bare trees on both sides, under an
overcast sky.  Every mesh, curve and texture is made here (procedural shaders
only), every random choice comes from seeded generators, and Cycles runs
with a fixed seed, so a run with the same Blender gives the same picture.

The game stretches the picture over a 1920 x 998 area, so the render uses
non-square pixels: things look right once the game squashes the 3872 x 2592
frame, as they would in a photograph taken for that screen.

Run (Debian's blender 3.4, Cycles on the processor):
  blender -b -noaudio --factory-startup -P farmhouse_scene.py -- \
      --out render.png [--percent 100] [--samples 96] [--threads 2]
      [--border X0 X1 Y0 Y1] [--seed 1917]
The output is a 16-bit PNG after filmic tone mapping and haze; the
photographic finish (denoising, vignette, grain, JPEG) is photo_finish.py.
"""
import argparse
import math
import random
import sys
import time

import bmesh
import bpy
from mathutils import Euler, Matrix, Vector, noise

W, H = 3872, 2592
# The 1920 x 998 play area is wider than the 3:2 frame: each pixel stands
# for a patch this much wider than tall.
PIXEL_ASPECT = (1920 / 998) / (W / H)

TAU = 2 * math.pi


def log(msg):
    print(f"farmhouse: {msg}", flush=True)


def parse_args():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    ap = argparse.ArgumentParser(prog="farmhouse_scene.py")
    ap.add_argument("--out", required=True)
    ap.add_argument("--percent", type=int, default=100)
    ap.add_argument("--samples", type=int, default=96)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--seed", type=int, default=1917)
    ap.add_argument("--border", type=float, nargs=4, default=None,
                    metavar=("X0", "X1", "Y0", "Y1"))
    ap.add_argument("--grass", type=float, default=1.0,
                    help="grass density factor (lower for quick looks)")
    ap.add_argument("--blend", default=None, help="also save the scene here")
    return ap.parse_args(argv)


# ------------------------------------------------------------ mesh helper
class Builder:
    """Collects faces for one mesh object: per-face material, a per-face
    random value (the 'rand' attribute the shaders read) and UVs."""

    def __init__(self, name):
        self.name = name
        self.verts = []
        self.faces = []
        self.fmat = []
        self.frand = []
        self.fuv = []

    def face(self, pts, mat=0, rnd=0.0, uvs=None):
        base = len(self.verts)
        self.verts.extend(Vector(p) for p in pts)
        self.faces.append(tuple(range(base, base + len(pts))))
        self.fmat.append(mat)
        self.frand.append(rnd)
        if uvs is None:
            # Project on the face's own plane, in metres.
            p0 = Vector(pts[0])
            e1 = (Vector(pts[1]) - p0)
            if e1.length < 1e-9:
                e1 = Vector((1, 0, 0))
            e1.normalize()
            nrm = (Vector(pts[1]) - p0).cross(Vector(pts[-1]) - p0)
            if nrm.length < 1e-12:
                nrm = Vector((0, 0, 1))
            e2 = nrm.normalized().cross(e1)
            off = Vector((rnd * 37.0, rnd * 11.0))
            uvs = [(e1.dot(Vector(p) - p0) + off.x, e2.dot(Vector(p) - p0) + off.y)
                   for p in pts]
        self.fuv.append(uvs)

    def box(self, o, a, b, c, mat=0, rnd=0.0, skip=()):
        """Parallelepiped o + s a + t b + u c, s, t, u in [0, 1]; a x b
        should point along c for outward normals."""
        o, a, b, c = Vector(o), Vector(a), Vector(b), Vector(c)
        P = [o, o + a, o + a + b, o + b, o + c, o + a + c, o + a + b + c, o + b + c]
        quads = {"bottom": (0, 3, 2, 1), "top": (4, 5, 6, 7), "s0": (0, 4, 7, 3),
                 "s1": (1, 2, 6, 5), "t0": (0, 1, 5, 4), "t1": (3, 7, 6, 2)}
        for k, q in quads.items():
            if k not in skip:
                self.face([P[i] for i in q], mat, rnd)

    def build(self, materials, smooth=False):
        me = bpy.data.meshes.new(self.name)
        me.from_pydata([tuple(v) for v in self.verts], [], self.faces)
        for m in materials:
            me.materials.append(m)
        me.polygons.foreach_set("material_index", self.fmat)
        if smooth:
            me.polygons.foreach_set("use_smooth", [True] * len(self.faces))
        attr = me.attributes.new("rand", "FLOAT", "FACE")
        attr.data.foreach_set("value", self.frand)
        uv = me.uv_layers.new(name="UVMap")
        flat = [c for f in self.fuv for uvp in f for c in uvp]
        uv.data.foreach_set("uv", flat)
        me.validate()
        # Faces were added with their own corners; weld the coincident ones.
        bm = bmesh.new()
        bm.from_mesh(me)
        bmesh.ops.remove_doubles(bm, verts=bm.verts, dist=1e-5)
        bm.to_mesh(me)
        bm.free()
        ob = bpy.data.objects.new(self.name, me)
        bpy.context.scene.collection.objects.link(ob)
        return ob


# ------------------------------------------------------------- materials
def node_mat(name):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    nt = m.node_tree
    for n in list(nt.nodes):
        nt.nodes.remove(n)
    out = nt.nodes.new("ShaderNodeOutputMaterial")
    bsdf = nt.nodes.new("ShaderNodeBsdfPrincipled")
    nt.links.new(bsdf.outputs[0], out.inputs["Surface"])
    return m, nt, bsdf


class N:
    """Tiny helpers to wire shader node trees."""

    def __init__(self, nt):
        self.nt = nt

    def node(self, kind, **props):
        n = self.nt.nodes.new(kind)
        for k, v in props.items():
            setattr(n, k, v)
        return n

    def link(self, a, b):
        self.nt.links.new(a, b)

    def coord(self, which="Object"):
        return self.node("ShaderNodeTexCoord").outputs[which]

    def attr(self, name, kind="GEOMETRY"):
        n = self.node("ShaderNodeAttribute", attribute_name=name)
        n.attribute_type = kind
        return n.outputs["Fac"]

    def scale(self, vec, s):
        if isinstance(s, (int, float)):
            m = self.node("ShaderNodeVectorMath", operation="SCALE")
            self.link(vec, m.inputs[0])
            m.inputs["Scale"].default_value = s
        else:
            m = self.node("ShaderNodeVectorMath", operation="MULTIPLY")
            self.link(vec, m.inputs[0])
            m.inputs[1].default_value = s
        return m.outputs[0]

    def add_vec(self, vec, other):
        m = self.node("ShaderNodeVectorMath", operation="ADD")
        self.link(vec, m.inputs[0])
        if isinstance(other, tuple):
            m.inputs[1].default_value = other
        else:
            self.link(other, m.inputs[1])
        return m.outputs[0]

    def noise(self, vec, scale=1.0, detail=6.0, rough=0.55, distort=0.0):
        n = self.node("ShaderNodeTexNoise")
        n.noise_dimensions = "3D"
        self.link(vec, n.inputs["Vector"])
        n.inputs["Scale"].default_value = scale
        n.inputs["Detail"].default_value = detail
        n.inputs["Roughness"].default_value = rough
        n.inputs["Distortion"].default_value = distort
        return n.outputs["Fac"]

    def voronoi(self, vec, feature, scale):
        n = self.node("ShaderNodeTexVoronoi")
        n.voronoi_dimensions = "3D"
        n.feature = feature
        self.link(vec, n.inputs["Vector"])
        n.inputs["Scale"].default_value = scale
        return n

    def math(self, op, a, b=None, clamp=False):
        m = self.node("ShaderNodeMath", operation=op)
        m.use_clamp = clamp
        for i, v in enumerate((a, b)):
            if v is None:
                continue
            if isinstance(v, (int, float)):
                m.inputs[i].default_value = v
            else:
                self.link(v, m.inputs[i])
        return m.outputs[0]

    def ramp(self, fac, stops):
        r = self.node("ShaderNodeValToRGB")
        self.link(fac, r.inputs["Fac"])
        els = r.color_ramp.elements
        while len(els) < len(stops):
            els.new(0.5)
        for e, (pos, c) in zip(els, stops):
            e.position = pos
            e.color = (*c, 1.0) if len(c) == 3 else c
        return r.outputs["Color"]

    def mix(self, fac, a, b, blend="MIX"):
        m = self.node("ShaderNodeMixRGB", blend_type=blend)
        for sock, v in ((m.inputs["Fac"], fac), (m.inputs["Color1"], a),
                        (m.inputs["Color2"], b)):
            if isinstance(v, (int, float)):
                sock.default_value = v
            elif isinstance(v, tuple):
                sock.default_value = (*v, 1.0) if len(v) == 3 else v
            else:
                self.link(v, sock)
        return m.outputs["Color"]

    def bump(self, height, strength, distance=0.02):
        b = self.node("ShaderNodeBump")
        b.inputs["Strength"].default_value = strength
        b.inputs["Distance"].default_value = distance
        self.link(height, b.inputs["Height"])
        return b.outputs["Normal"]

    def rng_val(self, value, lo, hi):
        m = self.node("ShaderNodeMapRange")
        self.link(value, m.inputs["Value"])
        m.inputs["To Min"].default_value = lo
        m.inputs["To Max"].default_value = hi
        return m.outputs["Result"]


def mat_wood(name, paint=0.35, paint_col=(0.46, 0.44, 0.4), base=(0.115, 0.107, 0.096)):
    """Sun-bleached grey boards with remains of old paint.  Grain runs
    horizontally on every wall, so the noise is squashed in z."""
    m, nt, bsdf = node_mat(name)
    n = N(nt)
    pos = n.coord("Object")
    rnd = n.attr("rand")
    sq = n.scale(pos, (1.2, 1.2, 30.0))
    # Per-board shift so neighbouring boards differ.
    comb = n.node("ShaderNodeCombineXYZ")
    n.link(n.math("MULTIPLY", rnd, 91.0), comb.inputs[0])
    n.link(n.math("MULTIPLY", rnd, 57.0), comb.inputs[1])
    shifted = n.add_vec(sq, comb.outputs[0])
    grain = n.noise(shifted, scale=3.0, detail=9, rough=0.62)
    fine = n.noise(n.scale(pos, 1.0), scale=60.0, detail=4, rough=0.6)
    wood = n.ramp(grain, [(0.3, tuple(c * 0.55 for c in base)), (0.5, base),
                          (0.7, tuple(min(1, c * 1.45) for c in base))])
    board_tint = n.ramp(rnd, [(0.0, (0.78, 0.76, 0.74)), (0.5, (1.0, 0.98, 0.95)),
                              (1.0, (1.18, 1.1, 1.0))])
    wood = n.mix(1.0, wood, board_tint, "MULTIPLY")
    # Peeling paint: large patches, ragged edges, more where the board is
    # sheltered (high rand picks some boards to keep more of it).
    psq = n.scale(pos, (1.0, 1.0, 5.0))
    peel = n.noise(n.add_vec(psq, comb.outputs[0]), scale=2.6, detail=12, rough=0.72,
                   distort=0.25)
    peel = n.math("ADD", peel, n.math("MULTIPLY", rnd, 0.25))
    thr = 1.0 - paint
    pmask = n.math("GREATER_THAN", peel, thr * 0.55 + 0.3)
    paintc = n.mix(fine, paint_col, tuple(c * 0.8 for c in paint_col))
    col = n.mix(pmask, wood, paintc)
    # Dirt and damp towards the ground.
    z = n.node("ShaderNodeSeparateXYZ")
    n.link(n.coord("Object"), z.inputs[0])
    damp = n.math("SUBTRACT", 1.0, n.math("MULTIPLY", z.outputs[2], 0.9), clamp=True)
    col = n.mix(n.math("MULTIPLY", damp, 0.55), col, (0.07, 0.06, 0.05), "MULTIPLY")
    n.link(col, bsdf.inputs["Base Color"])
    n.link(n.rng_val(pmask, 0.88, 0.6), bsdf.inputs["Roughness"])
    bsdf.inputs["Specular"].default_value = 0.35
    h = n.math("ADD", n.math("MULTIPLY", grain, 0.6), n.math("MULTIPLY", pmask, 0.4))
    n.link(n.bump(h, 0.35, 0.004), bsdf.inputs["Normal"])
    return m


def mat_rust(name):
    """Corrugated steel: faded red paint, orange and dark rust, streaks
    running down the slope (v of the UVs)."""
    m, nt, bsdf = node_mat(name)
    n = N(nt)
    uv = n.coord("UV")
    rnd = n.attr("rand")
    comb = n.node("ShaderNodeCombineXYZ")
    n.link(n.math("MULTIPLY", rnd, 13.0), comb.inputs[0])
    n.link(n.math("MULTIPLY", rnd, 7.0), comb.inputs[2])
    uvr = n.add_vec(uv, comb.outputs[0])
    blotch = n.noise(uvr, scale=1.4, detail=10, rough=0.66, distort=0.5)
    sq = n.scale(uvr, (9.0, 0.35, 1.0))
    streak = n.noise(sq, scale=2.0, detail=6, rough=0.6)
    rust_amt = n.math("ADD", n.math("MULTIPLY", blotch, 0.8), n.math("MULTIPLY", streak, 0.45))
    rust_amt = n.math("ADD", rust_amt, n.math("MULTIPLY", rnd, 0.25))
    paint = n.ramp(n.noise(uvr, scale=9.0, detail=4), [
        (0.35, (0.085, 0.02, 0.014)), (0.65, (0.13, 0.03, 0.02))])
    rust = n.ramp(n.noise(uvr, scale=25.0, detail=8, rough=0.7), [
        (0.3, (0.04, 0.018, 0.01)), (0.5, (0.11, 0.045, 0.018)),
        (0.7, (0.19, 0.08, 0.03))])
    rm = n.node("ShaderNodeMapRange")
    n.link(rust_amt, rm.inputs["Value"])
    rm.inputs["From Min"].default_value = 0.6
    rm.inputs["From Max"].default_value = 0.8
    col = n.mix(rm.outputs["Result"], paint, rust)
    n.link(col, bsdf.inputs["Base Color"])
    n.link(n.rng_val(rm.outputs["Result"], 0.45, 0.95), bsdf.inputs["Roughness"])
    n.link(n.rng_val(rm.outputs["Result"], 0.25, 0.0), bsdf.inputs["Metallic"])
    fine = n.noise(uvr, scale=80.0, detail=3)
    h = n.math("ADD", n.math("MULTIPLY", rm.outputs["Result"], 0.5), n.math("MULTIPLY", fine, 0.3))
    n.link(n.bump(h, 0.25, 0.002), bsdf.inputs["Normal"])
    return m


def mat_brick(name):
    m, nt, bsdf = node_mat(name)
    n = N(nt)
    uv = n.coord("UV")
    b = n.node("ShaderNodeTexBrick")
    n.link(uv, b.inputs["Vector"])
    b.inputs["Scale"].default_value = 1.0
    b.inputs["Mortar Size"].default_value = 0.011
    b.inputs["Brick Width"].default_value = 0.215
    b.inputs["Row Height"].default_value = 0.075
    b.offset = 0.5
    b.squash = 1.0
    var = n.noise(uv, scale=4.0, detail=6)
    n.link(n.ramp(var, [(0.3, (0.17, 0.055, 0.035)), (0.7, (0.28, 0.1, 0.06))]), b.inputs["Color1"])
    b.inputs["Color2"].default_value = (0.12, 0.045, 0.03, 1)
    b.inputs["Mortar"].default_value = (0.2, 0.19, 0.17, 1)
    soot = n.noise(uv, scale=1.5, detail=5)
    col = n.mix(n.math("MULTIPLY", soot, 0.6), b.outputs["Color"], (0.04, 0.035, 0.03), "MULTIPLY")
    n.link(col, bsdf.inputs["Base Color"])
    bsdf.inputs["Roughness"].default_value = 0.9
    h = n.math("ADD", n.math("SUBTRACT", 1.0, b.outputs["Fac"]),
               n.math("MULTIPLY", n.noise(uv, scale=40.0), 0.3))
    n.link(n.bump(h, 0.5, 0.01), bsdf.inputs["Normal"])
    return m


def mat_simple(name, colour, rough=0.8, noise_scale=3.0, var=0.3, specular=0.3, bump=0.2):
    m, nt, bsdf = node_mat(name)
    n = N(nt)
    pos = n.coord("Object")
    f = n.noise(pos, scale=noise_scale, detail=8, rough=0.6)
    c0 = tuple(c * (1 - var) for c in colour)
    c1 = tuple(min(1.0, c * (1 + var)) for c in colour)
    n.link(n.ramp(f, [(0.3, c0), (0.7, c1)]), bsdf.inputs["Base Color"])
    bsdf.inputs["Roughness"].default_value = rough
    bsdf.inputs["Specular"].default_value = specular
    if bump:
        n.link(n.bump(n.noise(pos, scale=noise_scale * 12, detail=5), bump, 0.01),
               bsdf.inputs["Normal"])
    return m


def mat_stone(name):
    """Rubble foundation: irregular stones in dark, crumbling mortar."""
    m, nt, bsdf = node_mat(name)
    n = N(nt)
    pos = n.coord("Object")
    squashed = n.scale(pos, (1.0, 1.0, 1.6))
    vor = n.voronoi(squashed, "F1", 3.5)
    edge = n.voronoi(squashed, "DISTANCE_TO_EDGE", 3.5)
    sep = n.node("ShaderNodeSeparateRGB")
    n.link(vor.outputs["Color"], sep.inputs[0])
    tint = n.ramp(sep.outputs[0], [(0.0, (0.07, 0.065, 0.06)), (0.5, (0.14, 0.13, 0.115)),
                                   (1.0, (0.2, 0.18, 0.15))])
    grit = n.noise(pos, scale=25.0, detail=6)
    tint = n.mix(n.math("MULTIPLY", grit, 0.4), tint, (0.05, 0.05, 0.045), "MULTIPLY")
    joint = n.math("LESS_THAN", edge.outputs["Distance"], 0.06)
    col = n.mix(joint, tint, (0.035, 0.032, 0.028))
    n.link(col, bsdf.inputs["Base Color"])
    bsdf.inputs["Roughness"].default_value = 0.9
    h = n.math("ADD", n.math("MINIMUM", n.math("MULTIPLY", edge.outputs["Distance"], 6.0), 1.0),
               n.math("MULTIPLY", grit, 0.3))
    n.link(n.bump(h, 0.6, 0.03), bsdf.inputs["Normal"])
    return m


def mat_glass(name):
    m, nt, bsdf = node_mat(name)
    n = N(nt)
    pos = n.coord("Object")
    dirt = n.noise(pos, scale=6.0, detail=6)
    n.link(n.ramp(dirt, [(0.4, (0.012, 0.012, 0.012)), (0.7, (0.06, 0.055, 0.045))]),
           bsdf.inputs["Base Color"])
    n.link(n.rng_val(dirt, 0.04, 0.5), bsdf.inputs["Roughness"])
    bsdf.inputs["Specular"].default_value = 0.5
    return m


def mat_bark(name):
    m, nt, bsdf = node_mat(name)
    n = N(nt)
    pos = n.coord("Object")
    ridges = n.noise(n.scale(pos, (6.0, 6.0, 1.2)), scale=4.0, detail=8, rough=0.65, distort=0.6)
    lich = n.noise(pos, scale=2.5, detail=6)
    col = n.ramp(ridges, [(0.35, (0.05, 0.045, 0.04)), (0.6, (0.15, 0.14, 0.125))])
    lmask = n.math("GREATER_THAN", lich, 0.62)
    col = n.mix(n.math("MULTIPLY", lmask, 0.5), col, (0.2, 0.21, 0.17))
    n.link(col, bsdf.inputs["Base Color"])
    bsdf.inputs["Roughness"].default_value = 0.92
    n.link(n.bump(ridges, 0.6, 0.03), bsdf.inputs["Normal"])
    return m


def mat_grass(name):
    """Dry grass: straw to grey-brown per tuft, darker and greener low."""
    m, nt, bsdf = node_mat(name)
    n = N(nt)
    info = n.node("ShaderNodeObjectInfo")
    rnd = n.attr("rand")  # per blade, stored on the tuft mesh
    mixr = n.math("ADD", n.math("MULTIPLY", info.outputs["Random"], 0.7),
                  n.math("MULTIPLY", rnd, 0.3))
    col = n.ramp(mixr, [(0.0, (0.17, 0.13, 0.075)), (0.35, (0.33, 0.26, 0.15)),
                        (0.65, (0.42, 0.35, 0.21)), (0.85, (0.5, 0.44, 0.3)),
                        (1.0, (0.27, 0.25, 0.14))])
    geo = n.node("ShaderNodeNewGeometry")
    patch = n.noise(geo.outputs["Position"], scale=0.07, detail=4, rough=0.5)
    col = n.mix(n.rng_val(patch, -0.6, 1.2), col, n.mix(1.0, col, (0.55, 0.52, 0.5), "MULTIPLY"))
    pos = n.node("ShaderNodeSeparateXYZ")
    n.link(n.coord("Object"), pos.inputs[0])
    low = n.math("SUBTRACT", 1.0, n.math("MULTIPLY", pos.outputs[2], 3.0), clamp=True)
    col = n.mix(n.math("MULTIPLY", low, 0.7), col, (0.07, 0.06, 0.035), "MIX")
    n.link(col, bsdf.inputs["Base Color"])
    bsdf.inputs["Roughness"].default_value = 0.62
    bsdf.inputs["Specular"].default_value = 0.35
    bsdf.inputs["Subsurface"].default_value = 0.0
    # A little light through the thin dry blades.
    tr = n.node("ShaderNodeBsdfTranslucent")
    n.link(col, tr.inputs["Color"])
    mx = n.node("ShaderNodeMixShader")
    mx.inputs["Fac"].default_value = 0.18
    n.link(bsdf.outputs[0], mx.inputs[1])
    n.link(tr.outputs[0], mx.inputs[2])
    out = [x for x in nt.nodes if x.bl_idname == "ShaderNodeOutputMaterial"][0]
    n.link(mx.outputs[0], out.inputs["Surface"])
    return m


def mat_ground(name):
    m, nt, bsdf = node_mat(name)
    n = N(nt)
    pos = n.coord("Object")
    path = n.attr("path")
    f = n.noise(pos, scale=0.6, detail=10, rough=0.65)
    litter = n.ramp(f, [(0.3, (0.03, 0.025, 0.017)), (0.55, (0.075, 0.06, 0.038)),
                        (0.75, (0.13, 0.105, 0.065))])
    dirt = n.ramp(n.noise(pos, scale=3.0, detail=8), [(0.35, (0.09, 0.075, 0.06)),
                                                    (0.65, (0.17, 0.14, 0.11))])
    col = n.mix(path, litter, dirt)
    n.link(col, bsdf.inputs["Base Color"])
    bsdf.inputs["Roughness"].default_value = 0.95
    n.link(n.bump(n.noise(pos, scale=12.0, detail=6), 0.4, 0.02), bsdf.inputs["Normal"])
    return m


def mat_interior(name):
    m, nt, bsdf = node_mat(name)
    bsdf.inputs["Base Color"].default_value = (0.025, 0.022, 0.02, 1)
    bsdf.inputs["Roughness"].default_value = 0.95
    return m


# ------------------------------------------------------------------ world
def make_world(seed):
    w = bpy.data.worlds.new("overcast")
    bpy.context.scene.world = w
    w.use_nodes = True
    nt = w.node_tree
    for x in list(nt.nodes):
        nt.nodes.remove(x)
    n = N(nt)
    out = n.node("ShaderNodeOutputWorld")
    bg = n.node("ShaderNodeBackground")
    n.link(bg.outputs[0], out.inputs[0])
    d = n.node("ShaderNodeSeparateXYZ")
    n.link(n.node("ShaderNodeTexCoord").outputs["Generated"], d.inputs[0])
    z = n.math("MAXIMUM", d.outputs[2], 0.0)
    zz = n.math("ADD", z, 0.06)
    # Project the view direction on a cloud deck so clouds shrink and
    # crowd towards the horizon as real ones do.
    cx = n.math("DIVIDE", d.outputs[0], zz)
    cy = n.math("DIVIDE", d.outputs[1], zz)
    comb = n.node("ShaderNodeCombineXYZ")
    n.link(cx, comb.inputs[0])
    n.link(cy, comb.inputs[1])
    comb.inputs[2].default_value = seed * 0.013
    deck = n.scale(comb.outputs[0], (0.8, 1.0, 1.0))
    big = n.noise(deck, scale=0.9, detail=8, rough=0.6, distort=0.8)
    small = n.noise(deck, scale=4.0, detail=10, rough=0.62)
    clouds = n.math("ADD", n.math("MULTIPLY", big, 0.7), n.math("MULTIPLY", small, 0.3))
    cloud_col = n.ramp(clouds, [(0.34, (0.36, 0.38, 0.42)), (0.47, (0.62, 0.63, 0.66)),
                                (0.56, (0.86, 0.86, 0.87)), (0.68, (1.0, 1.0, 0.99))])
    # Overcast sky: brighter overhead than at the horizon.
    grad = n.math("ADD", 0.45, n.math("MULTIPLY", z, 1.1))
    lum = n.node("ShaderNodeMixRGB", blend_type="MULTIPLY")
    lum.inputs["Fac"].default_value = 1.0
    n.link(cloud_col, lum.inputs["Color1"])
    g = n.node("ShaderNodeCombineRGB")
    for i in range(3):
        n.link(grad, g.inputs[i])
    n.link(g.outputs[0], lum.inputs["Color2"])
    # Flatten cloud contrast near the horizon, into the haze.
    hz = n.math("SUBTRACT", 1.0, n.math("MULTIPLY", z, 9.0), clamp=True)
    sky = n.mix(n.math("MULTIPLY", hz, 0.6), lum.outputs["Color"], (0.5, 0.5, 0.5))
    n.link(sky, bg.inputs["Color"])
    bg.inputs["Strength"].default_value = 1.0
    w.mist_settings.start = 15.0
    w.mist_settings.depth = 900.0
    w.mist_settings.falloff = "LINEAR"
    w.cycles_visibility.camera = True
    # The sky's light is broad and soft; a coarse importance map is enough
    # and saves a long precomputation.
    w.cycles.sampling_method = "MANUAL"
    w.cycles.sample_map_resolution = 256
    return w


# ------------------------------------------------------------------- house
class House:
    """Local frame: x along the long front (L), y into the house (D), the
    front wall at y = 0, ground at z = 0."""
    L, D = 10.8, 7.6
    FOUND = 0.45
    WALL_TOP = 6.0
    PITCH = math.radians(38)

    def __init__(self, rng):
        self.rng = rng
        self.b = Builder("house")
        self.M_WOOD, self.M_TRIM, self.M_RUST, self.M_BRICK = 0, 1, 2, 3
        self.M_GLASS, self.M_INT, self.M_STONE, self.M_RAW = 4, 5, 6, 7
        self.ridge = self.WALL_TOP + (self.D / 2) * math.tan(self.PITCH)

    # walls ------------------------------------------------------------
    def wall(self, p0, p1, openings, gable=False):
        """Clapboards on studs from p0 to p1 (2D, counter-clockwise seen
        from above so the outside is on the right)."""
        rng = self.rng
        p0, p1 = Vector((*p0, 0)), Vector((*p1, 0))
        d = (p1 - p0)
        length = d.length
        d.normalize()
        out = Vector((d.y, -d.x, 0))
        up = Vector((0, 0, 1))
        z0 = self.FOUND - 0.05
        top = self.WALL_TOP + (self.D / 2) * math.tan(self.PITCH) if gable else self.WALL_TOP
        expo = 0.19
        rows = int((top - z0) / expo) + 1
        # A patch of wall where boards have fallen off.
        bare_c = rng.uniform(0.15, 0.85) * length
        bare_z = rng.uniform(1.0, 2.6)
        for r in range(rows):
            zb = z0 + r * expo
            zt = zb + expo + 0.025
            if zb > top:
                break
            s_lo, s_hi = -0.02, length + 0.02
            if gable and zt > self.WALL_TOP:
                inset = (zt - self.WALL_TOP) / math.tan(self.PITCH)
                s_lo, s_hi = inset - 0.05, length - inset + 0.05
                if s_hi - s_lo < 0.15:
                    break
            # Cut openings out of the row.
            spans = [(s_lo, s_hi)]
            for (a, b2, oz0, oz1) in openings:
                if zt > oz0 and zb < oz1:
                    nxt = []
                    for (u0, u1) in spans:
                        if b2 <= u0 or a >= u1:
                            nxt.append((u0, u1))
                            continue
                        if a > u0:
                            nxt.append((u0, a))
                        if b2 < u1:
                            nxt.append((b2, u1))
                    spans = nxt
            for (u0, u1) in spans:
                # Butt joints every few metres.
                s = u0
                while s < u1 - 0.01:
                    e = min(u1, s + rng.uniform(1.6, 4.2))
                    if u1 - e < 0.4:
                        e = u1
                    self.board(p0, d, out, up, s, e, zb, zt, bare_c, bare_z, length)
                    s = e + rng.uniform(0.002, 0.012)
        # Studs, seen where boards are missing.
        nst = int(length / 0.41)
        for i in range(nst + 1):
            s = min(length - 0.05, i * 0.41)
            if any(a - 0.05 < s < b2 + 0.05 and oz0 < 2.5 for (a, b2, oz0, oz1) in openings):
                continue
            o = p0 + d * s - out * 0.11 + up * z0
            hgt = self.WALL_TOP - z0
            if gable:
                mid = abs(s - length / 2)
                hgt += max(0.0, (length / 2 - mid)) * math.tan(self.PITCH) - 0.1
            self.b.box(o, d * 0.05, out * 0.1, up * hgt, self.M_RAW, rng.random())
        # The dark inside skin behind the studs is drawn by inner_skin.
        self.inner.append((p0, d, out, length, openings, gable))

    def board(self, p0, d, out, up, s, e, zb, zt, bare_c, bare_z, length):
        rng = self.rng
        mid = 0.5 * (s + e)
        # Missing boards: scattered, and a patch low on the wall.
        dist = math.hypot((mid - bare_c) / 1.6, (zb - bare_z) / 0.7)
        p_miss = 0.03 + 0.6 * max(0.0, 1.0 - dist)
        if rng.random() < p_miss:
            # Sometimes only a stub is left at one end.
            if rng.random() < 0.4 and e - s > 0.8:
                if rng.random() < 0.5:
                    e = s + rng.uniform(0.2, 0.6)
                else:
                    s = e - rng.uniform(0.2, 0.6)
            else:
                return
        droop = 0.0
        if rng.random() < 0.05:
            droop = rng.uniform(0.03, 0.12) * rng.choice((-1, 1))
        warp = rng.uniform(0.0, 0.008)
        t_bot, t_top = 0.028 + warp, 0.008
        rnd = rng.random()
        a0 = p0 + d * s
        a1 = p0 + d * e
        z0a, z0b = zb, zb
        if droop > 0:
            z0b -= droop
        elif droop < 0:
            z0a += droop
        P = [a0 + out * t_bot + up * z0a, a1 + out * t_bot + up * z0b,
             a1 + out * t_top + up * (zt + (z0b - zb)), a0 + out * t_top + up * (zt + (z0a - zb))]
        Q = [a0 + up * z0a, a1 + up * z0b, a1 + up * (zt + (z0b - zb)), a0 + up * (zt + (z0a - zb))]
        b = self.b
        b.face(P, self.M_WOOD, rnd)
        b.face([Q[1], Q[0], Q[3], Q[2]], self.M_WOOD, rnd)
        b.face([Q[0], Q[1], P[1], P[0]], self.M_WOOD, rnd)
        b.face([Q[0], P[0], P[3], Q[3]], self.M_WOOD, rnd)
        b.face([P[1], Q[1], Q[2], P[2]], self.M_WOOD, rnd)

    def inner_skin(self):
        """A dark wall a few centimetres inside, with the same openings."""
        for (p0, d, out, length, openings, gable) in self.inner:
            up = Vector((0, 0, 1))
            z0 = self.FOUND
            # Split into vertical strips around openings; simple but enough.
            cuts = sorted({0.0, length} | {max(0, min(length, a)) for (a, b2, _, _) in openings}
                          | {max(0, min(length, b2)) for (a, b2, _, _) in openings})
            for u0, u1 in zip(cuts[:-1], cuts[1:]):
                if u1 - u0 < 1e-3:
                    continue
                um = 0.5 * (u0 + u1)
                holes = sorted([(oz0, oz1) for (a, b2, oz0, oz1) in openings if a <= um <= b2])
                zs = [z0]
                for (oz0, oz1) in holes:
                    zs += [oz0, oz1]
                topz = self.WALL_TOP
                zs.append(topz)
                for k in range(0, len(zs) - 1, 2):
                    za, zb = zs[k], zs[k + 1]
                    if zb - za < 1e-3:
                        continue
                    q0 = p0 + d * u0 - out * 0.13
                    q1 = p0 + d * u1 - out * 0.13
                    self.b.face([q1 + up * za, q0 + up * za, q0 + up * zb, q1 + up * zb],
                                self.M_INT, 0.0)
            if gable:
                q0 = p0 - out * 0.13
                q1 = p0 + d * length - out * 0.13
                qm = p0 + d * (length / 2) - out * 0.13
                self.b.face([q1 + up * self.WALL_TOP, q0 + up * self.WALL_TOP,
                             qm + up * (self.ridge - 0.1)], self.M_INT, 0.0)

    # windows -----------------------------------------------------------
    def window(self, p0, d, out, s0, s1, z0, z1, kind):
        rng, b = self.rng, self.b
        up = Vector((0, 0, 1))
        base = Vector((*p0, 0)) if len(p0) == 2 else Vector(p0)
        w = s1 - s0
        cw = 0.11  # casing width
        rr = rng.random()
        # Casing, standing proud of the clapboards.
        for (a, bb, zz0, zz1) in ((s0 - cw, s0, z0 - 0.02, z1 + cw), (s1, s1 + cw, z0 - 0.02, z1 + cw),
                                   (s0 - cw, s1 + cw, z1, z1 + cw + 0.02)):
            o = base + d * a + up * zz0
            b.box(o, d * (bb - a), out * 0.045, up * (zz1 - zz0), self.M_TRIM, rr)
        # Sill, tilted and a little broken.
        o = base + d * (s0 - cw - 0.03) + up * (z0 - 0.05) - out * 0.02
        b.box(o, d * (w + 2 * cw + 0.06), out * 0.09, up * 0.045, self.M_TRIM, rr)
        # Jambs inside the opening (the wall's depth).
        for a in (s0, s1 - 0.03):
            b.box(base + d * a + up * z0 - out * 0.14, d * 0.03, out * 0.14, up * (z1 - z0),
                  self.M_TRIM, rr)
        b.box(base + d * s0 + up * (z1 - 0.03) - out * 0.14, d * w, out * 0.14, up * 0.03,
              self.M_TRIM, rr)
        b.box(base + d * s0 + up * z0 - out * 0.14, d * w, out * 0.14, up * 0.03, self.M_TRIM, rr)
        if kind == "empty":
            return
        if kind == "boarded":
            n = rng.randint(3, 5)
            span = (z1 - z0 + 0.2)
            for i in range(n):
                zc = z0 - 0.1 + span * (i + 0.5) / n + rng.uniform(-0.05, 0.05)
                ang = rng.uniform(-0.18, 0.18)
                ph = rng.uniform(0.14, 0.2)
                a = s0 - cw - rng.uniform(0.0, 0.06)
                e = s1 + cw + rng.uniform(0.0, 0.06)
                c = base + d * ((a + e) / 2) + up * zc + out * 0.06
                half = (e - a) / 2
                dx = d * (half * math.cos(ang)) + up * (half * math.sin(ang))
                dz = -d * (ph / 2 * math.sin(ang)) + up * (ph / 2 * math.cos(ang))
                b.box(c - dx - dz, dx * 2, dz * 2, out * 0.022, self.M_WOOD, rng.random())
            return
        # Sash: two halves, each 2 x 2 panes.
        fz = 0.045
        inset = out * -0.06
        mid_z = (z0 + z1) / 2
        for (za, zb) in ((z0 + 0.03, mid_z + 0.02), (mid_z - 0.02, z1 - 0.03)):
            o = base + d * (s0 + 0.03) + up * za + inset
            ww = w - 0.06
            hh = zb - za
            for (a, bb, zz0, zz1) in ((0, fz, 0, hh), (ww - fz, ww, 0, hh), (0, ww, 0, fz),
                                       (0, ww, hh - fz, hh), (ww / 2 - 0.012, ww / 2 + 0.012, 0, hh),
                                       (0, ww, hh / 2 - 0.012, hh / 2 + 0.012)):
                b.box(o + d * a + up * zz0, d * (bb - a), out * 0.035, up * (zz1 - zz0),
                      self.M_TRIM, rr)
            for (i, j) in ((0, 0), (1, 0), (0, 1), (1, 1)):
                pa = fz if i == 0 else ww / 2 + 0.012
                pb = ww / 2 - 0.012 if i == 0 else ww - fz
                qa = fz if j == 0 else hh / 2 + 0.012
                qb = hh / 2 - 0.012 if j == 0 else hh - fz
                state = "glass" if kind == "intact" else rng.choice(("glass", "gone", "gone", "shard"))
                if kind == "intact" and rng.random() < 0.15:
                    state = "shard"
                c = o + out * 0.015
                p00 = c + d * pa + up * qa
                p10 = c + d * pb + up * qa
                p11 = c + d * pb + up * qb
                p01 = c + d * pa + up * qb
                if state == "glass":
                    b.face([p00, p10, p11, p01], self.M_GLASS, rng.random())
                elif state == "shard":
                    # A jagged piece left in a corner.
                    corner = rng.randint(0, 3)
                    pts = [p00, p10, p11, p01]
                    c0 = pts[corner]
                    ca = pts[(corner + 1) % 4]
                    cb = pts[(corner + 3) % 4]
                    f1, f2 = rng.uniform(0.4, 0.95), rng.uniform(0.4, 0.95)
                    m = c0 + (ca - c0) * rng.uniform(0.2, 0.5) + (cb - c0) * rng.uniform(0.2, 0.5)
                    b.face([c0, c0 + (ca - c0) * f1, m, c0 + (cb - c0) * f2], self.M_GLASS,
                           rng.random())

    # roof --------------------------------------------------------------
    def sheet(self, origin, u, v, nrm, width, length, rnd, sag=None, holes=0.0,
              mat=None, seed=0.0):
        """A corrugated sheet: u across the ribs, v down the slope."""
        b = self.b
        mat = self.M_RUST if mat is None else mat
        period, amp = 0.076, 0.011
        nu = max(2, int(width / (period / 6)))
        nv = max(2, int(length / 0.2))
        grid = []
        for j in range(nv + 1):
            t = length * j / nv
            row = []
            for i in range(nu + 1):
                s = width * i / nu
                h = amp * math.sin(TAU * s / period)
                if sag:
                    h += sag(s, t)
                row.append(origin + u * s + v * t + nrm * h)
            grid.append(row)
        for j in range(nv):
            for i in range(nu):
                s = width * (i + 0.5) / nu
                t = length * (j + 0.5) / nv
                if holes > 0:
                    hv = noise.noise(Vector((s * 2.3 + seed, t * 1.7, seed * 3.1)))
                    edge = 1.0 if t > length - 0.6 else 0.0
                    if hv > 0.55 - holes - 0.15 * edge:
                        continue
                uvs = [(width * i / nu, length * j / nv), (width * (i + 1) / nu, length * j / nv),
                       (width * (i + 1) / nu, length * (j + 1) / nv), (width * i / nu, length * (j + 1) / nv)]
                b.face([grid[j][i], grid[j][i + 1], grid[j + 1][i + 1], grid[j + 1][i]], mat, rnd, uvs)

    def roof(self):
        rng = self.rng
        L, D = self.L, self.D
        ov = 0.35
        slope_len = (D / 2 + ov) / math.cos(self.PITCH)
        ridge_sag = lambda x: -0.09 * (1 - (2 * x / L - 1) ** 2)
        for side in (0, 1):
            if side == 0:
                v = Vector((0, -math.cos(self.PITCH), -math.sin(self.PITCH)))
                nrm = Vector((0, -math.sin(self.PITCH), math.cos(self.PITCH)))
            else:
                v = Vector((0, math.cos(self.PITCH), -math.sin(self.PITCH)))
                nrm = Vector((0, math.sin(self.PITCH), math.cos(self.PITCH)))
            x = -ov
            k = 0
            missing = rng.randint(2, 9) if side == 0 else -1
            while x < L + ov - 0.2:
                wdt = max(0.3, min(0.84, L + ov - x))
                rnd = rng.random()
                if k == missing:
                    x += wdt - 0.076
                    k += 1
                    continue
                lift = rng.uniform(0, 0.04) if rng.random() < 0.3 else 0.0
                tw = rng.uniform(-0.015, 0.015)
                xx = x
                org = Vector((x, D / 2, self.ridge + 0.03)) + nrm * (0.004 * (k % 2))

                def sag(s, t, xx=xx, lift=lift, tw=tw):
                    return ridge_sag(xx + s) * (1 - t / slope_len) + lift * (t / slope_len) ** 3 \
                        + tw * (s - 0.4) * t / slope_len
                u = Vector((1, 0, 0)) + v * tw * 0.02
                self.sheet(org, u.normalized(), v, nrm, wdt, slope_len, rnd, sag,
                           holes=0.12 if rng.random() < 0.35 else 0.0, seed=k * 7.3 + side)
                x += wdt - 0.076
                k += 1
            # Battens under the sheets, seen through holes and the gap.
            for i in range(6):
                t = 0.3 + i * (slope_len - 0.6) / 5
                o = Vector((-ov, D / 2, self.ridge)) + v * t - nrm * 0.06
                self.b.box(o, Vector((L + 2 * ov, 0, 0)), v * 0.07, nrm * 0.045, self.M_RAW,
                           rng.random())
        # Ridge cap.
        for i in range(int((L + 2 * ov) / 1.8) + 1):
            x0 = -ov + i * 1.8
            x1 = min(L + ov, x0 + 1.85)
            for sgn in (-1, 1):
                a = Vector((x0, D / 2, self.ridge + 0.045 + ridge_sag(x0)))
                c = Vector((x1, D / 2, self.ridge + 0.045 + ridge_sag(x1)))
                down = Vector((0, sgn * 0.16 * math.cos(self.PITCH), -0.16 * math.sin(self.PITCH)))
                pts = [a, c, c + down, a + down] if sgn > 0 else [a + down, c + down, c, a]
                self.b.face(pts, self.M_RUST, rng.random(),
                            [(0, 0), (x1 - x0, 0), (x1 - x0, 0.16), (0, 0.16)])
        # Barge boards along the gable edges.
        for x in (-ov + 0.02, L + ov - 0.05):
            for sgn in (-1, 1):
                top = Vector((x, D / 2, self.ridge + 0.02))
                bot = top + Vector((0, sgn * slope_len * math.cos(self.PITCH),
                                    -slope_len * math.sin(self.PITCH)))
                dn = Vector((0, 0, -0.2))
                self.b.box(top + dn, Vector((0.03, 0, 0)), bot - top, -dn, self.M_TRIM,
                           rng.random())
        # Fascia boards along the eaves.
        for y, sgn in ((-ov * 0.95, -1), (D + ov * 0.95, 1)):
            z = self.WALL_TOP - ov * math.tan(self.PITCH) + 0.02
            self.b.box(Vector((-ov, y, z - 0.18)), Vector((L + 2 * ov, 0, 0)),
                       Vector((0, 0.03 * sgn, 0)), Vector((0, 0, 0.18)), self.M_TRIM, rng.random())
        # Gable attic closing (dark) so holes show a dark roof space.
        for x in (0.05, L - 0.05):
            self.b.face([Vector((x, 0, self.WALL_TOP)), Vector((x, D, self.WALL_TOP)),
                         Vector((x, D / 2, self.ridge - 0.05))], self.M_INT, 0.0)
        self.b.face([Vector((0, 0, self.WALL_TOP)), Vector((L, 0, self.WALL_TOP)),
                     Vector((L, D, self.WALL_TOP)), Vector((0, D, self.WALL_TOP))], self.M_INT, 0.0)

    def chimney(self):
        rng = self.rng
        cx, cy = self.L - 2.1, self.D / 2 + 0.35
        w = 0.62
        z0 = self.WALL_TOP - 0.5
        z1 = self.ridge + 1.35
        up = Vector((0, 0, 1))
        # Each face gets UVs running horizontally and up, in metres.
        o = Vector((cx - w / 2, cy - w / 2, z0))
        corners = [o, o + Vector((w, 0, 0)), o + Vector((w, w, 0)), o + Vector((0, w, 0))]
        for i in range(4):
            a = corners[i]
            c = corners[(i + 1) % 4]
            off = i * 0.31
            self.b.face([a, c, c + up * (z1 - z0), a + up * (z1 - z0)], self.M_BRICK, 0.0,
                        [(off, z0), (off + w, z0), (off + w, z1), (off, z1)])
        # Corbelled cap: one course wider, then a dark flue.
        cap = 0.05
        oc = Vector((cx - w / 2 - cap, cy - w / 2 - cap, z1))
        cc = [oc, oc + Vector((w + 2 * cap, 0, 0)), oc + Vector((w + 2 * cap, w + 2 * cap, 0)),
              oc + Vector((0, w + 2 * cap, 0))]
        for i in range(4):
            a, c = cc[i], cc[(i + 1) % 4]
            self.b.face([a, c, c + up * 0.15, a + up * 0.15], self.M_BRICK, 0.0,
                        [(0, z1), (w, z1), (w, z1 + 0.15), (0, z1 + 0.15)])
            self.b.face([a + up * 0.15, c + up * 0.15, c.lerp(Vector((cx, cy, z1)), 0.3) + up * 0.15,
                         a.lerp(Vector((cx, cy, z1)), 0.3) + up * 0.15], self.M_BRICK, 0.0,
                        [(0, 0), (w, 0), (w, 0.1), (0, 0.1)])
        self.b.box(Vector((cx - 0.14, cy - 0.14, z1 - 0.4)), Vector((0.28, 0, 0)),
                   Vector((0, 0.28, 0)), Vector((0, 0, 0.52)), self.M_INT, 0.0, skip=("top",))
        # Flashing, rusty.
        self.b.box(Vector((cx - w / 2 - 0.04, cy - w / 2 - 0.04, self.ridge - 0.25)),
                   Vector((w + 0.08, 0, 0)), Vector((0, w + 0.08, 0)), Vector((0, 0, 0.38)),
                   self.M_RUST, rng.random())

    # porch -------------------------------------------------------------
    def porch(self, x0, x1, door):
        rng, b = self.rng, self.b
        depth = 2.3
        fz = 0.55
        # Deck boards, running out from the wall, some gone.
        x = x0
        while x < x1:
            wdt = 0.135
            if rng.random() > 0.09:
                droop = 0.0
                sag_mid = 0.06 * math.sin(math.pi * (x - x0) / (x1 - x0))
                b.box(Vector((x, -depth, fz - 0.03 - sag_mid - droop)), Vector((wdt - 0.008, 0, 0)),
                      Vector((0, depth, sag_mid)), Vector((0, 0, 0.03)), self.M_WOOD, rng.random())
            x += wdt
        # Joists and rim.
        b.box(Vector((x0, -depth - 0.05, fz - 0.25)), Vector((x1 - x0, 0, 0)),
              Vector((0, 0.05, 0)), Vector((0, 0, 0.22)), self.M_TRIM, rng.random())
        # Posts: one has fallen, so the beam and the roof above sag there.
        n_posts = 4
        fallen = 2
        post_x = [x0 + 0.1 + i * (x1 - x0 - 0.3) / (n_posts - 1) for i in range(n_posts)]
        roof_wall, roof_front = 3.15, 2.65
        fx = post_x[fallen]

        def sag_at(x):
            return -0.32 * math.exp(-((x - fx) / 1.7) ** 2)
        for i, px in enumerate(post_x):
            if i == fallen:
                # Lying in the grass in front of the porch.
                b.box(Vector((px - 0.4, -depth - 1.3, 0.0)), Vector((0.12, 0, 0.02)),
                      Vector((0.6, -1.9, 0.1)), Vector((0, 0, 0.12)), self.M_TRIM, rng.random())
                continue
            lean = rng.uniform(-0.06, 0.06)
            top = roof_front + sag_at(px) - 0.12
            b.box(Vector((px, -depth + 0.05, fz - 0.3)), Vector((0.12, 0, 0)),
                  Vector((0, 0.12, 0)), Vector((lean, 0, top - fz + 0.3)), self.M_TRIM, rng.random())
        # Beam, drawn in segments to follow the sag.
        segs = 24
        for i in range(segs):
            xa = x0 - 0.1 + (x1 - x0 + 0.2) * i / segs
            xb = x0 - 0.1 + (x1 - x0 + 0.2) * (i + 1) / segs
            za = roof_front + sag_at(xa) - 0.12
            zb = roof_front + sag_at(xb) - 0.12
            o = Vector((xa, -depth + 0.03, za - 0.14))
            b.face([o, o + Vector((xb - xa, 0, zb - za)), o + Vector((xb - xa, 0, zb - za + 0.16)),
                    o + Vector((0, 0, 0.16))], self.M_TRIM, 0.3)
            b.face([o + Vector((0, 0, 0.0)), o + Vector((0, 0.16, 0)), o + Vector((xb - xa, 0.16, zb - za)),
                    o + Vector((xb - xa, 0, zb - za))], self.M_TRIM, 0.3)
        # Roof of the porch: corrugated sheets from the wall down to the beam.
        slope = math.atan2(roof_wall - roof_front, depth)
        run = (depth + 0.3) / math.cos(slope)
        v = Vector((0, -math.cos(slope), -math.sin(slope)))
        nrm = Vector((0, -math.sin(slope), math.cos(slope)))
        x = x0 - 0.25
        while x < x1 + 0.2:
            wdt = 0.84

            def psag(s, t, xx=x):
                return sag_at(xx + s) * (t / run) ** 1.3
            if rng.random() > 0.12:
                self.sheet(Vector((x, 0.0, roof_wall + 0.05)), Vector((1, 0, 0)), v, nrm, wdt, run,
                           rng.random(), psag, holes=0.1 if rng.random() < 0.5 else 0.0,
                           seed=x * 3.3)
            x += wdt - 0.076
        # Steps up to the door.
        dc = (door[0] + door[1]) / 2
        for i in range(3):
            h = fz * (i + 1) / 4
            b.box(Vector((dc - 0.7, -depth - 0.3 * (3 - i), 0.0)), Vector((1.4, 0, 0)),
                  Vector((0, 0.3, 0)), Vector((0, 0, h)), self.M_WOOD, rng.random())
        return -depth - 0.9, dc

    def door(self, s0, s1):
        b = self.b
        z0 = self.FOUND
        # Hanging open into the dark hall.
        hinge = Vector((s0, -0.1, z0 + 0.05))
        ang = math.radians(110)
        dv = Vector((math.cos(ang), math.sin(ang), 0)) * (s1 - s0 - 0.05)
        b.box(hinge, dv, Vector((0, 0, 2.0)).cross(dv).normalized() * -0.04, Vector((0, 0, 2.0)),
              self.M_TRIM, 0.7)

    def build_all(self, materials):
        rng = self.rng
        L, D = self.L, self.D
        self.inner = []
        g0, g1 = 1.45, 2.95  # ground-floor window sill and head
        u0, u1 = 4.0, 5.35
        door = (4.6, 5.6)
        front = [(0.9, 1.85, g0, g1), (2.6, 3.55, g0, g1), door + (self.FOUND, 2.75),
                 (7.0, 7.95, g0, g1), (8.9, 9.85, g0, g1),
                 (0.9, 1.85, u0, u1), (2.6, 3.55, u0, u1), (4.65, 5.6, u0, u1),
                 (7.0, 7.95, u0, u1), (8.9, 9.85, u0, u1)]
        side = [(1.6, 2.55, g0, g1), (5.0, 5.95, g0, g1), (1.6, 2.55, u0, u1), (5.0, 5.95, u0, u1),
                (3.35, 4.25, 6.5, 7.4)]
        # Walls counter-clockwise from above: front (y = 0) runs +x.
        self.wall((0, 0), (L, 0), front)
        self.wall((L, 0), (L, D), side, gable=True)
        self.wall((L, D), (0, D), [(1.5, 2.45, g0, g1), (7.0, 7.95, g0, g1)])
        self.wall((0, D), (0, 0), [(D - a - (b2 - a), D - a, z0, z1) for (a, b2, z0, z1) in side],
                  gable=True)
        self.inner_skin()
        kinds_front = ["boarded", "broken", None, "broken", "intact", "broken", "empty", "boarded",
                       "broken", "broken"]
        for (o, k) in zip(front, kinds_front):
            if k:
                self.window((0, 0), Vector((1, 0, 0)), Vector((0, -1, 0)), o[0], o[1], o[2], o[3], k)
        kinds_side = ["broken", "boarded", "broken", "intact", "empty"]
        for (o, k) in zip(side, kinds_side):
            self.window((L, 0), Vector((0, 1, 0)), Vector((1, 0, 0)), o[0], o[1], o[2], o[3], k)
        for (o, k) in zip([(D - a - (b2 - a), D - a, z0, z1) for (a, b2, z0, z1) in side],
                          ["boarded", "broken", "broken", "boarded", "empty"]):
            self.window((0, D), Vector((0, -1, 0)), Vector((-1, 0, 0)), o[0], o[1], o[2], o[3], k)
        self.door(*door)
        # Corner boards.
        for (p, a, bdir) in (((0, 0), Vector((1, 0, 0)), Vector((0, -1, 0))),
                             ((L, 0), Vector((0, 1, 0)), Vector((1, 0, 0))),
                             ((L, D), Vector((-1, 0, 0)), Vector((0, 1, 0))),
                             ((0, D), Vector((0, -1, 0)), Vector((-1, 0, 0)))):
            o = Vector((*p, self.FOUND - 0.05))
            hgt = self.WALL_TOP - self.FOUND + 0.05
            self.b.box(o - bdir * 0.0 + bdir * 0.0, a * 0.13, bdir * 0.05, Vector((0, 0, hgt)),
                       self.M_TRIM, rng.random())
            self.b.box(o - a * 0.05, a * 0.05, bdir * -0.13 + bdir * 0.18, Vector((0, 0, hgt)),
                       self.M_TRIM, rng.random())
        # Frieze under the eaves.
        for (p0, p1, outv) in (((0, 0), (L, 0), Vector((0, -1, 0))), ((0, D), (L, D), Vector((0, 1, 0)))):
            o = Vector((*p0, self.WALL_TOP - 0.25)) + outv * 0.0
            self.b.box(o, Vector((L, 0, 0)), outv * 0.05, Vector((0, 0, 0.25)), self.M_TRIM,
                       rng.random())
        # Floors inside, dark.
        for z in (self.FOUND, 3.35):
            self.b.box(Vector((0.1, 0.1, z - 0.15)), Vector((L - 0.2, 0, 0)),
                       Vector((0, D - 0.2, 0)), Vector((0, 0, 0.15)), self.M_INT, 0.0)
        # Stone foundation, a little proud of the wall.
        self.b.box(Vector((-0.06, -0.06, -0.4)), Vector((L + 0.12, 0, 0)), Vector((0, D + 0.12, 0)),
                   Vector((0, 0, self.FOUND + 0.35)), self.M_STONE, 0.0)
        self.roof()
        self.chimney()
        step = self.porch(3.0, 9.6, door)
        ob = self.b.build(materials)
        return ob, step


# ------------------------------------------------------------------- trees
def grow_tree(rng, name, height, spread, levels=5, twig_density=1.0, lean=(0.0, 0.0)):
    """A bare broadleaf tree from a recursive branch model: each branch
    wanders, bends up towards the light and down under its weight, and
    sprouts side branches all round it at a golden-angle spin."""
    splines = []
    up = Vector((0, 0, 1))

    def perp(v):
        a = Vector((1, 0, 0)) if abs(v.x) < 0.9 else Vector((0, 1, 0))
        return v.cross(a).normalized()

    def branch(p, d, length, r0, level, spin):
        nseg = max(3, int(length / (0.35 if level < 2 else 0.18)) + 1)
        pts, rads = [p.copy()], [r0]
        dirs = [d.copy()]
        seg = length / nseg
        for i in range(nseg):
            wander = Vector((rng.gauss(0, 1), rng.gauss(0, 1), rng.gauss(0, 1))) * (0.16 + 0.06 * level)
            d = (d + wander + up * (0.05 if level < 3 else 0.09) - up * (0.03 * level * (i / nseg))).normalized()
            p = p + d * seg
            pts.append(p.copy())
            rads.append(r0 * (1.0 - 0.75 * (i + 1) / nseg) + 0.001)
            dirs.append(d.copy())
        splines.append((pts, rads, level))
        if level >= levels:
            return
        counts = [7, 6, 5, 4, 3, 3]
        k = int(counts[level] * (twig_density if level >= 3 else 1.0) + rng.random())
        t0 = 0.35 if level == 0 else 0.15
        for c in range(k):
            t = t0 + (1 - t0) * (c + rng.random() * 0.8) / k
            idx = min(len(pts) - 2, int(t * (len(pts) - 1)))
            bp = pts[idx]
            bd = dirs[idx]
            spin += 2.39996 + rng.uniform(-0.3, 0.3)
            side = perp(bd)
            side.rotate(Matrix.Rotation(spin, 3, bd))
            ang = math.radians(rng.uniform(28, 55) if level > 0 else rng.uniform(22, 42))
            nd = (bd * math.cos(ang) + side * math.sin(ang)).normalized()
            if level == 0:
                nd = (nd + up * 0.5).normalized()
            clen = length * rng.uniform(0.45, 0.7) * (1.0 - 0.45 * t if level > 0 else 0.85)
            if level == 0:
                clen = spread * rng.uniform(0.6, 1.0)
            cr = rads[idx] * rng.uniform(0.55, 0.72)
            branch(bp, nd, clen, cr, level + 1, spin)
        # The leader keeps going past its last side branch.

    trunk_r = height * 0.022
    d0 = Vector((lean[0], lean[1], 1)).normalized()
    branch(Vector((0, 0, -0.3)), d0, height * 0.55, trunk_r, 0, rng.random() * TAU)
    cu = bpy.data.curves.new(name, "CURVE")
    cu.dimensions = "3D"
    cu.bevel_depth = 1.0
    cu.bevel_resolution = 1
    cu.use_fill_caps = True
    for pts, rads, level in splines:
        sp = cu.splines.new("POLY")
        sp.points.add(len(pts) - 1)
        for i, (p, r) in enumerate(zip(pts, rads)):
            sp.points[i].co = (p.x, p.y, p.z, 1.0)
            sp.points[i].radius = max(r, 0.0025)
    ob = bpy.data.objects.new(name, cu)
    return ob, len(splines)


# ------------------------------------------------------------------- grass
def make_tufts(rng, coll, mat, variants=10):
    """Tufts of dry blades and seed stems, as meshes to be scattered."""
    tufts = []
    for v in range(variants):
        b = Builder(f"tuft{v}")
        nbl = rng.randint(22, 40)
        tall = rng.uniform(0.5, 1.0)
        flop = rng.uniform(0.1, 0.6)
        lean_dir = rng.uniform(0, TAU)
        for k in range(nbl):
            r = 0.1 * math.sqrt(rng.random())
            a = rng.uniform(0, TAU)
            base = Vector((r * math.cos(a), r * math.sin(a), -0.02))
            hgt = tall * rng.uniform(0.45, 1.1)
            heading = lean_dir + rng.gauss(0, 1.1)
            tilt = abs(rng.gauss(0, 0.35)) + 0.05
            droop = flop * rng.uniform(0.2, 1.3)
            wid = rng.uniform(0.0025, 0.006)
            hdir = Vector((math.cos(heading), math.sin(heading), 0))
            side = Vector((-hdir.y, hdir.x, 0))
            twist = rng.uniform(-1.2, 1.2)
            nseg = 5
            pts = []
            for i in range(nseg + 1):
                t = i / nseg
                off = hdir * (math.sin(tilt) * hgt * t + droop * hgt * t ** 2.5)
                z = hgt * t * math.cos(tilt) - droop * 0.5 * hgt * t ** 3
                c = base + off + Vector((0, 0, z))
                w = wid * (1 - t ** 1.5) + 0.0004
                sd = side.copy()
                sd.rotate(Matrix.Rotation(twist * t, 3, hdir))
                pts.append((c - sd * w, c + sd * w))
            rnd = rng.random()
            for i in range(nseg):
                a0, a1 = pts[i]
                b0, b1 = pts[i + 1]
                b.face([a0, a1, b1, b0], 0, rnd)
            # Some blades are seed stems with a head.
            if rng.random() < 0.25:
                c = pts[-1][0]
                hl = rng.uniform(0.04, 0.09)
                ax = (pts[-1][0] - pts[-2][0]).normalized()
                for rot in (0.0, math.pi / 2):
                    sd = side.copy()
                    sd.rotate(Matrix.Rotation(rot, 3, ax))
                    b.face([c - sd * 0.004, c + sd * 0.004, c + ax * hl + sd * 0.002,
                            c + ax * hl - sd * 0.002], 0, rnd * 0.5 + 0.5)
        ob = b.build([mat])
        bpy.context.scene.collection.objects.unlink(ob)
        coll.objects.link(ob)
        tufts.append(ob)
    # Dead weed stalks standing above the grass, branching into seed heads.
    b = Builder("stalks")
    for k in range(rng.randint(3, 5)):
        base = Vector((rng.uniform(-0.08, 0.08), rng.uniform(-0.08, 0.08), -0.02))
        hgt = rng.uniform(0.9, 1.35)
        d = Vector((rng.gauss(0, 0.12), rng.gauss(0, 0.12), 1)).normalized()
        top = base + d * hgt
        rnd = rng.random()
        side = d.cross(Vector((1, 0, 0))).normalized()
        w = 0.0035
        b.face([base - side * w, base + side * w, top + side * w * 0.5, top - side * w * 0.5], 0, rnd)
        for j in range(rng.randint(5, 9)):
            t = rng.uniform(0.7, 1.0)
            p = base + d * hgt * t
            a = rng.uniform(0, TAU)
            br = (d + Vector((math.cos(a), math.sin(a), 0)) * rng.uniform(0.5, 1.2)).normalized()
            q = p + br * rng.uniform(0.05, 0.15)
            sd = br.cross(Vector((0, 0, 1))).normalized() * 0.004
            b.face([p - sd * 0.4, p + sd * 0.4, q + sd, q - sd], 0, rnd * 0.3)
            b.face([q - sd * 2, q + sd * 2, q + br * 0.03 + sd * 2, q + br * 0.03 - sd * 2], 0, rnd * 0.3)
    ob = b.build([mat])
    bpy.context.scene.collection.objects.unlink(ob)
    coll.objects.link(ob)
    tufts.append(ob)
    return tufts


def hills(rng, mat):
    """Low rises far off, behind the woods, so the field does not end at a
    ruled line."""
    verts, faces = [], []
    nx, ny = 120, 10
    for j in range(ny + 1):
        y = 420 + 900 * j / ny
        for i in range(nx + 1):
            x = -1500 + 3000 * i / nx
            p = Vector((x / 400, y / 400, 9.0))
            h = (0.5 + 0.5 * noise.noise(p)) * 35 * (j / ny) ** 0.7 + 6 * noise.noise(p * 5)
            verts.append((x, y, h - 2.0))
    for j in range(ny):
        for i in range(nx):
            a = j * (nx + 1) + i
            faces.append((a, a + 1, a + nx + 2, a + nx + 1))
    me = bpy.data.meshes.new("hills")
    me.from_pydata(verts, [], faces)
    me.materials.append(mat)
    me.polygons.foreach_set("use_smooth", [True] * len(faces))
    ob = bpy.data.objects.new("hills", me)
    bpy.context.scene.collection.objects.link(ob)
    return ob


def ground_mesh(rng, path_pts, mat, wedge):
    """Rolling ground in front of the camera with 'density', 'height' and
    'path' attributes for the grass and the ground shader."""
    xs = [x * 1.0 for x in range(-80, 81)]
    ys = [-3 + y * 1.0 for y in range(0, 240)]
    verts = []
    dens, hts, pth = [], [], []

    def path_dist(x, y):
        best = 1e9
        for (a, b) in zip(path_pts[:-1], path_pts[1:]):
            ax, ay = a
            bx, by = b
            vx, vy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
            best = min(best, math.hypot(x - ax - t * vx, y - ay - t * vy))
        return best

    for y in ys:
        for x in xs:
            p = Vector((x * 0.04, y * 0.04, 0.5))
            z = 0.35 * noise.noise(p) + 0.08 * noise.noise(p * 6.0)
            if y < 6:
                z *= max(0.0, y / 6.0)
            verts.append((x, y, z))
            dist = math.hypot(x, y)
            inside = abs(x) < y * wedge + 6 and y > -2
            fall = 1.0 if dist < 35 else max(0.18, 35.0 / dist) ** 0.8
            pd = path_dist(x, y)
            worn = min(1.0, max(0.0, 1.4 * (1.0 - pd / 1.5)))
            pv = Vector((x * 0.09, y * 0.09, 3.7))
            patchy = 0.65 + 0.35 * noise.noise(pv) + 0.2 * noise.noise(pv * 3.1)
            dens.append((fall * max(0.15, patchy) * (1 - 0.97 * worn)) if inside else 0.0)
            tall = 1.0 + 0.35 * noise.noise(pv * 0.7 + Vector((5, 5, 5)))
            hts.append(tall * (1.0 - 0.65 * max(0.0, 1.0 - pd / 2.8)))
            pth.append(worn)
    nx = len(xs)
    faces = []
    for j in range(len(ys) - 1):
        for i in range(nx - 1):
            a = j * nx + i
            faces.append((a, a + 1, a + nx + 1, a + nx))
    me = bpy.data.meshes.new("ground")
    me.from_pydata(verts, [], faces)
    me.materials.append(mat)
    for name, vals in (("density", dens), ("height", hts), ("path", pth)):
        at = me.attributes.new(name, "FLOAT", "POINT")
        at.data.foreach_set("value", vals)
    me.polygons.foreach_set("use_smooth", [True] * len(faces))
    ob = bpy.data.objects.new("ground", me)
    bpy.context.scene.collection.objects.link(ob)
    return ob


def scatter_grass(ground, coll, density, seed, n_tufts):
    ng = bpy.data.node_groups.new("grass", "GeometryNodeTree")
    ng.inputs.new("NodeSocketGeometry", "Geometry")
    ng.outputs.new("NodeSocketGeometry", "Geometry")
    nd, lk = ng.nodes, ng.links
    gin = nd.new("NodeGroupInput")
    gout = nd.new("NodeGroupOutput")
    dist = nd.new("GeometryNodeDistributePointsOnFaces")
    dist.distribute_method = "RANDOM"
    dist.inputs["Density"].default_value = density
    dist.inputs["Seed"].default_value = seed
    dens = nd.new("GeometryNodeInputNamedAttribute")
    dens.data_type = "FLOAT"
    dens.inputs["Name"].default_value = "density"
    lk.new(gin.outputs[0], dist.inputs["Mesh"])
    lk.new(dens.outputs["Attribute"], dist.inputs["Density Factor"])
    coll_info = nd.new("GeometryNodeCollectionInfo")
    coll_info.inputs["Collection"].default_value = coll
    coll_info.inputs["Separate Children"].default_value = True
    coll_info.inputs["Reset Children"].default_value = True
    inst = nd.new("GeometryNodeInstanceOnPoints")
    inst.inputs["Pick Instance"].default_value = True
    lk.new(dist.outputs["Points"], inst.inputs["Points"])
    lk.new(coll_info.outputs[0], inst.inputs["Instance"])
    ridx = nd.new("FunctionNodeRandomValue")
    ridx.data_type = "INT"
    ridx.inputs[4].default_value = 0
    ridx.inputs[5].default_value = n_tufts - 1
    ridx.inputs[8].default_value = seed + 1
    lk.new(ridx.outputs[2], inst.inputs["Instance Index"])
    rrot = nd.new("FunctionNodeRandomValue")
    rrot.data_type = "FLOAT_VECTOR"
    rrot.inputs[0].default_value = (-0.15, -0.15, 0.0)
    rrot.inputs[1].default_value = (0.15, 0.15, TAU)
    rrot.inputs[8].default_value = seed + 2
    lk.new(rrot.outputs[0], inst.inputs["Rotation"])
    rsc = nd.new("FunctionNodeRandomValue")
    rsc.data_type = "FLOAT"
    rsc.inputs[2].default_value = 0.55
    rsc.inputs[3].default_value = 1.35
    rsc.inputs[8].default_value = seed + 3
    hts = nd.new("GeometryNodeInputNamedAttribute")
    hts.data_type = "FLOAT"
    hts.inputs["Name"].default_value = "height"
    mul = nd.new("ShaderNodeMath")
    mul.operation = "MULTIPLY"
    lk.new(rsc.outputs[1], mul.inputs[0])
    lk.new(hts.outputs["Attribute"], mul.inputs[1])
    lk.new(mul.outputs[0], inst.inputs["Scale"])
    join = nd.new("GeometryNodeJoinGeometry")
    lk.new(inst.outputs[0], join.inputs[0])
    lk.new(gin.outputs[0], join.inputs[0])
    lk.new(join.outputs[0], gout.inputs[0])
    mod = ground.modifiers.new("grass", "NODES")
    mod.node_group = ng
    return mod


# ------------------------------------------------------------ composition
def setup_render(scene, args):
    scene.render.engine = "CYCLES"
    cy = scene.cycles
    cy.device = "CPU"
    cy.samples = args.samples
    cy.use_adaptive_sampling = True
    cy.adaptive_threshold = 0.02
    cy.adaptive_min_samples = max(8, args.samples // 4)
    cy.use_denoising = False
    cy.seed = args.seed
    cy.use_animated_seed = False
    # Short light paths: under a sky that lights everything from all round,
    # later bounces add little but cost a lot in the dense grass.
    cy.max_bounces = 3
    cy.diffuse_bounces = 1
    cy.glossy_bounces = 1
    cy.transmission_bounces = 2
    cy.transparent_max_bounces = 2
    cy.volume_bounces = 0
    cy.caustics_reflective = False
    cy.caustics_refractive = False
    cy.sample_clamp_indirect = 4.0
    cy.blur_glossy = 1.0
    cy.pixel_filter_type = "BLACKMAN_HARRIS"
    cy.filter_width = 1.6
    scene.render.threads_mode = "FIXED"
    scene.render.threads = args.threads
    scene.render.resolution_x = W
    scene.render.resolution_y = H
    scene.render.resolution_percentage = args.percent
    scene.render.pixel_aspect_x = PIXEL_ASPECT
    scene.render.pixel_aspect_y = 1.0
    if args.border:
        scene.render.use_border = True
        scene.render.use_crop_to_border = True
        x0, x1, y0, y1 = args.border
        scene.render.border_min_x, scene.render.border_max_x = x0, x1
        scene.render.border_min_y, scene.render.border_max_y = y0, y1
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_mode = "RGB"
    scene.render.image_settings.color_depth = "16"
    scene.render.image_settings.compression = 30
    scene.render.filepath = args.out
    vs = scene.view_settings
    vs.view_transform = "Filmic"
    looks = [i.identifier for i in vs.bl_rna.properties["look"].enum_items]
    want = [x for x in looks if "Medium High" in x] or [x for x in looks if "Base" in x] or ["None"]
    vs.look = want[0]
    vs.exposure = -0.6
    vs.gamma = 1.0
    scene.display_settings.display_device = "sRGB"
    scene.view_layers[0].use_pass_mist = True


def compositor(scene):
    scene.use_nodes = True
    nt = scene.node_tree
    for x in list(nt.nodes):
        nt.nodes.remove(x)
    rl = nt.nodes.new("CompositorNodeRLayers")
    comp = nt.nodes.new("CompositorNodeComposite")
    # Aerial haze: far things fade towards the pale grey of the sky's foot.
    fac = nt.nodes.new("CompositorNodeMath")
    fac.operation = "MULTIPLY"
    fac.inputs[1].default_value = 0.55
    nt.links.new(rl.outputs["Mist"], fac.inputs[0])
    mix = nt.nodes.new("CompositorNodeMixRGB")
    mix.blend_type = "MIX"
    nt.links.new(fac.outputs[0], mix.inputs["Fac"])
    nt.links.new(rl.outputs["Image"], mix.inputs[1])
    mix.inputs[2].default_value = (0.42, 0.43, 0.45, 1.0)
    # A hint of lateral chromatic aberration, as from a real lens.
    lens = nt.nodes.new("CompositorNodeLensdist")
    lens.inputs["Distort"].default_value = -0.006
    lens.inputs["Dispersion"].default_value = 0.006
    lens.use_fit = True
    nt.links.new(mix.outputs[0], lens.inputs["Image"])
    nt.links.new(lens.outputs[0], comp.inputs["Image"])


def main():
    args = parse_args()
    t_start = time.time()
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    noise.seed_set(args.seed)
    rng = random.Random(args.seed)

    mats = {
        "wood": mat_wood("weathered_wood", paint=0.05, paint_col=(0.3, 0.29, 0.265)),
        "trim": mat_wood("trim_wood", paint=0.4, paint_col=(0.42, 0.41, 0.37)),
        "rust": mat_rust("rusty_roof"),
        "brick": mat_brick("brick"),
        "glass": mat_glass("dirty_glass"),
        "int": mat_interior("interior"),
        "stone": mat_stone("fieldstone"),
        "raw": mat_simple("old_timber", (0.08, 0.068, 0.055), rough=0.9, noise_scale=8.0, var=0.3),
        "bark": mat_bark("bark"),
        "grass": mat_grass("dry_grass"),
        "ground": mat_ground("ground"),
    }

    make_world(args.seed)
    log("materials and sky built")

    # The house, three-quarter view, forty metres out and to the right.
    house = House(random.Random(args.seed + 10))
    hob, (step_y, door_x) = house.build_all(
        [mats[k] for k in ("wood", "trim", "rust", "brick", "glass", "int", "stone", "raw")])
    hpos = Vector((7.5, 38.0, 0.05))
    hrot = math.radians(24)
    hob.location = hpos
    hob.rotation_euler = (0, 0, hrot)
    log(f"house built: {len(hob.data.polygons)} faces")
    door_world = hpos + Matrix.Rotation(hrot, 3, "Z") @ Vector((door_x, step_y, 0))

    # A worn path from the camera's feet to the porch steps.
    path = [(-9.0, 2.0), (-4.5, 6.5), (-1.0, 11.0), (2.0, 17.0), (4.0, 25.0),
            (door_world.x, door_world.y)]

    ground = ground_mesh(rng, path, mats["ground"], wedge=0.62)
    far = bpy.data.meshes.new("far_ground")
    far.from_pydata([(-3000, 230, -0.25), (3000, 230, -0.25), (3000, 6000, -2), (-3000, 6000, -2)],
                    [], [(0, 1, 2, 3)])
    far.materials.append(mats["ground"])
    fob = bpy.data.objects.new("far_ground", far)
    scene.collection.objects.link(fob)

    log("ground built")
    hills(rng, mats["ground"])
    tcoll = bpy.data.collections.new("tufts")
    scene.collection.children.link(tcoll)
    tcoll.hide_render = True
    tufts = make_tufts(random.Random(args.seed + 20), tcoll, mats["grass"])
    scatter_grass(ground, tcoll, 24.0 * args.grass, args.seed, len(tufts))

    log("grass built")
    # Trees: one on each side, and a line of them far off.
    trng = random.Random(args.seed + 30)
    n_spl = 0
    for name, pos, hgt, spread, lean in (("tree_left", (-12.5, 30.0), 11.5, 5.0, (0.08, 0.0)),
                                         ("tree_right", (10.6, 23.0), 14.0, 6.0, (-0.1, 0.05))):
        ob, n = grow_tree(trng, name, hgt, spread, lean=lean)
        n_spl += n
        ob.data.materials.append(mats["bark"])
        ob.location = (*pos, 0.0)
        ob.rotation_euler = (0, 0, trng.uniform(0, TAU))
        scene.collection.objects.link(ob)
    log("near trees built")
    fcoll = bpy.data.collections.new("far_trees")
    scene.collection.children.link(fcoll)
    fcoll.hide_render = True
    far_variants = []
    for i in range(4):
        ob, n = grow_tree(trng, f"far_tree{i}", trng.uniform(9, 14), trng.uniform(3.5, 5.5),
                          levels=4, twig_density=0.8)
        ob.data.materials.append(mats["bark"])
        ob.data.bevel_resolution = 0
        fcoll.objects.link(ob)
        far_variants.append(fcoll)
        sub = bpy.data.collections.new(f"far_tree{i}_c")
        sub.objects.link(ob)
        far_variants[-1] = sub
    x = -300.0
    while x < 320:
        y = 160 + 70 * (0.5 + 0.5 * math.sin(x * 0.013 + 1.0)) + trng.uniform(-15, 15)
        e = bpy.data.objects.new("far", None)
        e.instance_type = "COLLECTION"
        e.instance_collection = trng.choice(far_variants)
        e.location = (x, y, -0.3)
        s = trng.uniform(0.9, 1.6)
        e.scale = (s, s, s * trng.uniform(0.9, 1.15))
        e.rotation_euler = (0, 0, trng.uniform(0, TAU))
        scene.collection.objects.link(e)
        x += trng.uniform(2, 7) if abs(x - 60) > 80 else trng.uniform(5, 16)

    log("far trees built")
    x = -420.0
    while x < 450:
        y = 300 + 80 * (0.5 + 0.5 * math.sin(x * 0.009 + 2.0)) + trng.uniform(-20, 20)
        e = bpy.data.objects.new("far", None)
        e.instance_type = "COLLECTION"
        e.instance_collection = trng.choice(far_variants)
        e.location = (x, y, -0.5)
        s = trng.uniform(1.0, 1.9)
        e.scale = (s, s, s * trng.uniform(0.9, 1.2))
        e.rotation_euler = (0, 0, trng.uniform(0, TAU))
        scene.collection.objects.link(e)
        x += trng.uniform(2.5, 6)
    log("far woods placed")
    # Camera at eye height, a normal lens, focused on the house.
    cam_data = bpy.data.cameras.new("camera")
    cam_data.lens = 35.0
    cam_data.sensor_fit = "HORIZONTAL"
    cam_data.sensor_width = 36.0
    cam_data.dof.use_dof = True
    cam_data.dof.focus_distance = 36.0
    cam_data.dof.aperture_fstop = 5.6
    cam_data.clip_start = 0.1
    cam_data.clip_end = 8000
    cam = bpy.data.objects.new("camera", cam_data)
    cam.location = (0.0, 0.0, 1.62)
    cam.rotation_euler = Euler((math.radians(90.8), math.radians(-0.25), math.radians(-1.0)), "XYZ")
    scene.collection.objects.link(cam)
    scene.camera = cam

    setup_render(scene, args)
    compositor(scene)
    t_built = time.time()
    print(f"farmhouse: scene built in {t_built - t_start:.1f} s, tree splines {n_spl}", flush=True)
    if args.blend:
        bpy.ops.wm.save_as_mainfile(filepath=args.blend)
    bpy.ops.render.render(write_still=True)
    t_done = time.time()
    print(f"farmhouse: rendered {args.out} in {t_done - t_built:.1f} s "
          f"({args.samples} samples max, seed {args.seed}, {args.threads} threads, "
          f"{args.percent} %)", flush=True)


if __name__ == "__main__":
    main()
