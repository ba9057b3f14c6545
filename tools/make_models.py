#!/usr/bin/env python3
"""Writes the tank models into content/models/ as glTF 2.0 files (one mesh each, its buffer inside the
file), from the shapes below: the upper hull with its sloped plates, mudguards, hatch, exhausts, lights
and tools; the turret with sloped walls and a bustle; the mantlet; the barrel with its muzzle brake and
fume extractor; the road wheel's hub; and a track link. Run it again after changing a shape:

    python3 tools/make_models.py

Shapes are built in the game's frame (X right, Y up, Z forward, metres) around the origin of the part
they dress, and written in glTF's right-handed frame (x mirrored); the game mirrors them back. Faces
are flat-shaded and their texture coordinates are a box projection in metres, so camouflage keeps its
scale across parts.
"""

import base64
import json
import math
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "content", "models")
UV_SCALE = 0.45  # texture repeats a metre


class Mesh:
    def __init__(self):
        self.positions, self.normals, self.uvs, self.indices = [], [], [], []

    def face(self, points, inside):
        """A flat convex polygon of a convex part; `inside` is a point inside the part, which the face's
        normal points away from."""
        a, b, c = points[0], points[1], points[2]
        n = cross(sub(b, a), sub(c, a))
        length = math.sqrt(dot(n, n))
        if length < 1e-9:
            return
        n = [x / length for x in n]
        middle = [sum(p[i] for p in points) / len(points) for i in range(3)]
        if dot(n, sub(middle, inside)) < 0:
            n = [-x for x in n]
        base = len(self.positions)
        ax = max(range(3), key=lambda i: abs(n[i]))
        u_axis, v_axis = [(2, 1), (0, 2), (0, 1)][ax]
        for p in points:
            self.positions.append(list(p))
            self.normals.append(n)
            self.uvs.append([p[u_axis] * UV_SCALE, p[v_axis] * UV_SCALE])
        for k in range(1, len(points) - 1):
            self.indices += [base, base + k, base + k + 1]

    def prism(self, profile, axis_min, axis_max, axis=0):
        """A convex profile extruded along an axis; along x the profile's points are (z, y), a side view."""
        if axis == 0:
            profile = [(y, z) for z, y in profile]
        def point(q, t):
            p = [0.0, 0.0, 0.0]
            others = [i for i in range(3) if i != axis]
            p[axis], p[others[0]], p[others[1]] = t, q[0], q[1]
            return p
        n = len(profile)
        inside = point([sum(q[0] for q in profile) / n, sum(q[1] for q in profile) / n], (axis_min + axis_max) / 2)
        for k in range(n):
            q0, q1 = profile[k], profile[(k + 1) % n]
            self.face([point(q0, axis_min), point(q1, axis_min), point(q1, axis_max), point(q0, axis_max)], inside)
        self.face([point(q, axis_min) for q in profile], inside)
        self.face([point(q, axis_max) for q in reversed(profile)], inside)

    def box(self, centre, size):
        cx, cy, cz = centre
        hx, hy, hz = [s / 2 for s in size]
        self.prism([(cz - hz, cy - hy), (cz - hz, cy + hy), (cz + hz, cy + hy), (cz + hz, cy - hy)], cx - hx, cx + hx)

    def cylinder(self, centre, radius, length, axis, segments=12, radius_end=None):
        """A cylinder (or a cone frustum) along an axis, centred."""
        radius_end = radius if radius_end is None else radius_end
        others = [i for i in range(3) if i != axis]
        def point(a, r, t):
            p = list(centre)
            p[others[0]] += r * math.cos(a)
            p[others[1]] += r * math.sin(a)
            p[axis] += t
            return p
        h = length / 2
        for k in range(segments):
            a0, a1 = 2 * math.pi * k / segments, 2 * math.pi * (k + 1) / segments
            self.face([point(a0, radius, -h), point(a1, radius, -h), point(a1, radius_end, h), point(a0, radius_end, h)],
                      centre)
        self.face([point(2 * math.pi * k / segments, radius, -h) for k in range(segments)], centre)
        self.face([point(2 * math.pi * k / segments, radius_end, h) for k in reversed(range(segments))], centre)


def sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def write_gltf(name, mesh):
    """One mesh, one primitive, positions, normals, texture coordinates and 32-bit indices; the mirror
    of x makes the file right-handed, and each triangle winds counter-clockwise seen from outside."""
    pos = [[-p[0], p[1], p[2]] for p in mesh.positions]
    nor = [[-n[0], n[1], n[2]] for n in mesh.normals]
    idx = list(mesh.indices)
    # Counter-clockwise seen from outside in the right-handed file.
    for t in range(0, len(idx), 3):
        a, b, c = pos[idx[t]], pos[idx[t + 1]], pos[idx[t + 2]]
        if dot(cross(sub(b, a), sub(c, a)), nor[idx[t]]) < 0:
            idx[t + 1], idx[t + 2] = idx[t + 2], idx[t + 1]
    blob = b"".join(struct.pack("<3f", *p) for p in pos)
    blob += b"".join(struct.pack("<3f", *n) for n in nor)
    blob += b"".join(struct.pack("<2f", *uv) for uv in mesh.uvs)
    blob += b"".join(struct.pack("<I", i) for i in idx)
    count = len(pos)
    lo = [min(p[i] for p in pos) for i in range(3)]
    hi = [max(p[i] for p in pos) for i in range(3)]
    views, offset = [], 0
    for size, target in ((12 * count, 34962), (12 * count, 34962), (8 * count, 34962), (4 * len(idx), 34963)):
        views.append({"buffer": 0, "byteOffset": offset, "byteLength": size, "target": target})
        offset += size
    doc = {
        "asset": {"version": "2.0", "generator": "tools/make_models.py"},
        "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0, "name": name}],
        "meshes": [{"name": name, "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2},
                                                   "indices": 3}]}],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": count, "type": "VEC3",
             "min": [round(v, 5) for v in lo], "max": [round(v, 5) for v in hi]},
            {"bufferView": 1, "componentType": 5126, "count": count, "type": "VEC3"},
            {"bufferView": 2, "componentType": 5126, "count": count, "type": "VEC2"},
            {"bufferView": 3, "componentType": 5125, "count": len(idx), "type": "SCALAR"},
        ],
        "bufferViews": views,
        "buffers": [{"byteLength": len(blob),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(blob).decode()}],
    }
    os.makedirs(OUT, exist_ok=True)
    path = os.path.join(OUT, name + ".gltf")
    with open(path, "w") as f:
        json.dump(doc, f, separators=(",", ":"))
        f.write("\n")
    print("wrote", os.path.relpath(path, ROOT), "(%d vertices)" % count)


# ---- The parts -----------------------------------------------------------------------------------

def hull_upper():
    """The superstructure over the tracks (2.5 x 0.4 x 4.9 m round its centre): sloped front and rear
    plates, the mudguards it forms over the tracks, the driver's hatch, lights, exhausts and tools."""
    m = Mesh()
    # Side profile (z, y): the front plate slopes back from the nose, the rear plate slightly.
    profile = [(-2.45, -0.2), (2.45, -0.2), (2.45, -0.08), (1.75, 0.2), (-2.2, 0.2), (-2.45, 0.05)]
    m.prism([(z, y) for z, y in profile][::-1], -0.82, 0.82, axis=0)
    # The mudguards over the tracks, thin plates running past the hull's sides, with their front lips
    # turned down.
    for side in (-1, 1):
        x0, x1 = (0.82, 1.27) if side > 0 else (-1.27, -0.82)
        m.prism([(-2.45, -0.2), (2.45, -0.2), (2.45, -0.14), (-2.45, -0.14)][::-1], x0, x1, axis=0)
        m.prism([(2.45, -0.2), (2.75, -0.35), (2.75, -0.3), (2.45, -0.14)][::-1], x0, x1, axis=0)
        # Stowage boxes on the mudguards.
        m.box([side * 1.05, -0.05, -1.2], [0.36, 0.18, 0.9])
        # Headlights at the front corners.
        m.cylinder([side * 0.95, -0.04, 2.48], 0.07, 0.1, 2, segments=10)
    # The sloped plates' top: a raised engine deck with grilles at the rear.
    m.box([0, 0.23, -1.35], [1.3, 0.06, 1.2])
    for k in range(5):
        m.box([0, 0.27, -1.85 + k * 0.25], [1.2, 0.03, 0.06])
    # Driver's and radio operator's hatches on the front plate.
    for x in (-0.45, 0.45):
        m.cylinder([x, 0.22, 1.45], 0.22, 0.05, 1, segments=12)
    # Exhausts at the rear, and a tow hook.
    for x in (-0.55, 0.55):
        m.cylinder([x, 0.0, -2.6], 0.07, 0.35, 2, segments=10)
    # Tools on the left mudguard: a shovel and a crowbar.
    m.box([-1.05, -0.115, 0.6], [0.14, 0.03, 0.8])
    m.box([-1.05, -0.11, 1.25], [0.2, 0.04, 0.3])
    m.box([1.05, -0.12, 0.8], [0.05, 0.04, 1.3])
    return m


def turret():
    """The turret shell (1.6 x 0.55 x 2.0 m round its centre): sloped walls, a bustle at the rear, a
    vision block and a ventilator."""
    m = Mesh()
    lo, hi = -0.275, 0.275
    bottom = [(-0.8, -1.0), (0.8, -1.0), (0.8, 0.7), (0.5, 1.0), (-0.5, 1.0), (-0.8, 0.7)]
    top = [(-0.62, -0.85), (0.62, -0.85), (0.62, 0.55), (0.38, 0.8), (-0.38, 0.8), (-0.62, 0.55)]
    # A frustum of the two outlines (x, z), counter-clockwise seen from above.
    ring = list(reversed(range(len(bottom))))
    for k in range(len(bottom)):
        a, b = ring[k], ring[(k + 1) % len(bottom)]
        m.face([[bottom[a][0], lo, bottom[a][1]], [bottom[b][0], lo, bottom[b][1]],
                [top[b][0], hi, top[b][1]], [top[a][0], hi, top[a][1]]], [0, 0, 0])
    m.face([[x, hi, z] for x, z in reversed(top)], [0, 0, 0])
    m.face([[x, lo, z] for x, z in bottom], [0, 0, 0])
    # The bustle over the engine deck.
    m.prism([(-0.1, -1.0), (0.2, -1.0), (0.15, -1.35), (-0.1, -1.3)][::-1], -0.6, 0.6, axis=0)
    # Vision block and ventilator on the roof.
    m.box([-0.35, 0.32, 0.45], [0.18, 0.09, 0.12])
    m.cylinder([0.0, 0.31, -0.55], 0.1, 0.07, 1, segments=10)
    return m


def mantlet():
    """The gun's mantlet (0.6 x 0.4 x 0.3 m): a rounded shield with the gun's collar."""
    m = Mesh()
    m.cylinder([0, 0, -0.02], 0.2, 0.6, 0, segments=14)
    m.box([0, 0, -0.1], [0.6, 0.4, 0.1])
    m.cylinder([0, 0, 0.16], 0.11, 0.14, 2, segments=12)
    return m


def barrel():
    """The gun barrel (2.6 m along z round its centre): tapering, with a fume extractor and a muzzle brake."""
    m = Mesh()
    m.cylinder([0, 0, 0], 0.08, 2.6, 2, segments=12, radius_end=0.065)
    m.cylinder([0, 0, -0.3], 0.1, 0.45, 2, segments=12)
    m.cylinder([0, 0, 1.2], 0.11, 0.22, 2, segments=12)
    m.box([0, 0, 1.2], [0.3, 0.1, 0.12])
    return m


def road_wheel_hub():
    """The steel face of a road wheel (its axle along y): a dished disc, the hub cap and five bolts."""
    m = Mesh()
    m.cylinder([0, 0, 0], 0.2, 0.36, 1, segments=12)
    m.cylinder([0, 0, 0], 0.08, 0.42, 1, segments=8)
    for k in range(5):
        a = 2 * math.pi * k / 5
        m.box([0.13 * math.cos(a), 0, 0.13 * math.sin(a)], [0.035, 0.4, 0.035])
    return m


def track_link(pitch=0.185, width=0.42, thickness=0.05):
    """One link (its outside along +y): a plate with chamfered ends, a grouser across it and the guide horn
    inside."""
    m = Mesh()
    h, p = thickness / 2, pitch / 2
    m.prism([(-p, -h * 0.4), (-p * 0.8, -h), (p * 0.8, -h), (p, -h * 0.4), (p, h * 0.4), (-p, h * 0.4)][::-1],
            -width / 2, width / 2, axis=0)
    m.box([0, h * 0.4 + 0.012, 0], [width * 0.95, 0.025, pitch * 0.25])
    m.prism([(-p * 0.5, -h), (p * 0.5, -h), (p * 0.2, -h - 0.05), (-p * 0.2, -h - 0.05)][::-1], -0.03, 0.03, axis=0)
    return m


# ---- Dressing the templates ---------------------------------------------------------------------

# The model of a box part and the box's size the model was made at; other sizes scale it.
DRESS = {"Hull_Upper": ("hull_upper", [2.5, 0.4, 4.9]), "Turret_Base": ("turret", [1.6, 0.55, 2.0]),
         "Mantlet": ("mantlet", [0.6, 0.4, 0.3]), "Barrel": ("barrel", [0.16, 0.16, 2.6])}
# Each vehicle wears its own skin in place of the common camouflage.
SKINS = {"Light_Tank": "textures/camo_green.png", "Twin_Gun_Tank": "textures/camo_winter.png",
         "Command_Tank": "textures/camo_desert.png"}
COMMON_SKIN = "textures/camo_green.png"


def model_renderer(box, name, made_at):
    r = dict(box, Mesh="model", Model="models/%s.gltf" % name,
             Size=[round(box["Size"][i] / made_at[i], 4) for i in range(3)])
    r.pop("Texture_Scale", None)
    return r


def dress(template, vehicle):
    """Replaces the box parts of a vehicle's template by the models (in place): hull, turret, mantlet and
    barrel by their shapes, road wheels' hub boxes by the hub, track pieces by the link; and gives the
    vehicle its skin."""
    skin = SKINS.get(vehicle, COMMON_SKIN)
    def walk(node):
        name = node.get("name", "")
        comps = node.get("components", [])
        for k, c in enumerate(comps):
            if c.get("type") != "MeshRenderer":
                continue
            if c.get("Texture") == COMMON_SKIN:
                c["Texture"] = skin
            if name in DRESS and c.get("Mesh") == "box":
                comps[k] = model_renderer(c, *DRESS[name])
        if name.startswith("RoadWheel_"):
            boxes = [k for k, c in enumerate(comps) if c.get("type") == "MeshRenderer" and c.get("Mesh") == "box"]
            for k in boxes:
                # Small parts cast no shadow: the tyre's shadow covers the hub, and every shadow vertex
                # costs a software renderer as much as a drawn one.
                comps[k] = dict(comps[k], Mesh="model", Model="models/road_wheel_hub.gltf", Size=[1, 1, 1],
                                Cast_Shadows=False)
        if name.startswith("TrackBelt_"):
            meshes = [c for c in comps if c.get("type") == "MeshRenderer"]
            if meshes:
                link = dict(meshes[0], Mesh="model", Model="models/track_link.gltf", Size=[1, 1, 1], Cast_Shadows=False)
                node["components"] = [link] + [c for c in comps if c.get("type") != "MeshRenderer"]
        for child in node.get("children", []):
            walk(child)
    walk(template["template"])


PARTS = {"hull_upper": hull_upper, "turret": turret, "mantlet": mantlet, "barrel": barrel,
         "road_wheel_hub": road_wheel_hub, "track_link": track_link}


def main(argv):
    for name, make in PARTS.items():
        write_gltf(name, make())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
