#!/usr/bin/env python3
"""Builds the visible running gear of a tracked tank from its gear file (tools/gear/<Vehicle>.json):
the track belt round the sprocket, the road wheels, the idler and the return rollers, converted to a
static track (a loop of pieces with their neighbours and the road wheels they rest on) or laid as a
scrolling track; the return rollers and the idler as static wheels that turn with the track; the
track colliders that break a side when shot; and the tank's sound sources.

make_test_field.py calls it for every tracked template; on its own it prints a vehicle's loop:

    python3 tools/make_running_gear.py Light_Tank

The conversion is the one the belt's pieces do in the game's tools (Static_Track_Setting_CS): each piece
knows the piece in front of it and behind it by name, and a piece under a road wheel rests on it. Here
the belt is laid along the outline of the wheels and the resting pieces are computed (a piece whose
centre lies under a road wheel), instead of letting a physical belt settle and reading its contacts.

Frame: the track's parent is rolled 90 degrees like the running-gear group, so in its frame x is up,
y points left and z forward. The loop is walked from the idler over the top to the sprocket and along
the bottom back: that is the order of "front" neighbours, because a piece slides towards the one behind
it as the tank drives forward (the top run moves forward, the bottom run back).
"""

import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from template_parts import DARK_OLIVE, RUBBER, STEEL, mesh, r  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
GEAR_DIR = os.path.join(HERE, "gear")

TRACK_GREY = [0.42, 0.4, 0.37, 1]
PREFIX = "TrackBelt_%s_"  # 12 characters before the index, as the conversion expects


def load_gear(name):
    with open(os.path.join(GEAR_DIR, name + ".json")) as f:
        return json.load(f)


def with_gear(numbers):
    """The vehicle's numbers with its gear file's wheel layout over them; None when it has no gear file."""
    path = os.path.join(GEAR_DIR, numbers["name"] + ".json")
    if not os.path.exists(path):
        return numbers
    gear = load_gear(numbers["name"])
    merged = dict(numbers)
    for key in ("stations", "spacing", "wheel_radius", "wheel_width", "wheel_y"):
        if key in gear:
            merged[key] = gear[key]
    for key in ("sprocket", "idler"):
        if key in gear:
            merged[key] = dict(numbers[key], **gear[key])
    merged["gear"] = gear
    return merged


# ---- The loop -------------------------------------------------------------------------------------
# Circles are (z, u, r) with u up, in the hull's frame; the belt's centre line runs at r + thickness / 2.

def circles(t):
    g = t["gear"]
    half = g["track"]["thickness"] / 2
    # The belt's outside runs at the road wheels' rims, where they meet the ground; their drawn wheels are
    # smaller by the belt's thickness.
    road = [((i - (t["stations"] - 1) / 2) * t["spacing"], t["wheel_y"], t["wheel_radius"] - half)
            for i in range(t["stations"])]
    rollers = [(z, g["return_rollers"]["y"], g["return_rollers"]["radius"] + half) for z in g["return_rollers"]["z"]]
    s, i = t["sprocket"], t["idler"]
    # Counter-clockwise seen with z to the right and up up: over the top from the idler to the sprocket,
    # then along the bottom forward.
    return ([(i["z"], i["y"], i["radius"] + half)] + sorted(rollers, reverse=True) +
            [(s["z"], s["y"], s["radius"] + half)] + sorted(road))


def tangent_normal(a, b):
    """The outward normal of the belt's straight run from circle a to circle b."""
    dz, du = b[0] - a[0], b[1] - a[1]
    d = math.hypot(dz, du)
    ez, eu = dz / d, du / d
    alpha = (a[2] - b[2]) / d
    beta = math.sqrt(max(0.0, 1 - alpha * alpha))
    # The outside of a counter-clockwise walk is on its right.
    return (alpha * ez + beta * eu, alpha * eu - beta * ez)


def loop_path(cs):
    """Segments of the belt's centre line: ("line", p0, p1) and ("arc", centre, r, a0, span)."""
    n = len(cs)
    normals = [tangent_normal(cs[k], cs[(k + 1) % n]) for k in range(n)]
    path = []
    for k in range(n):
        c = cs[k]
        n_in, n_out = normals[k - 1], normals[k]
        a0 = math.atan2(n_in[1], n_in[0])
        span = (math.atan2(n_out[1], n_out[0]) - a0) % (2 * math.pi)
        if span > 1.8 * math.pi:
            span = 0.0  # a wheel the belt only touches
        path.append(("arc", (c[0], c[1]), c[2], a0, span))
        nxt = cs[(k + 1) % n]
        p0 = (c[0] + c[2] * n_out[0], c[1] + c[2] * n_out[1])
        p1 = (nxt[0] + nxt[2] * n_out[0], nxt[1] + nxt[2] * n_out[1])
        path.append(("line", p0, p1))
    return path


def seg_length(s):
    if s[0] == "line":
        return math.hypot(s[2][0] - s[1][0], s[2][1] - s[1][1])
    return s[2] * s[4]


def point_at(path, dist):
    """Position (z, u) and walking direction (dz, du) at a distance along the loop."""
    for s in path:
        length = seg_length(s)
        if dist <= length or s is path[-1]:
            if s[0] == "line":
                f = dist / length if length else 0.0
                (z0, u0), (z1, u1) = s[1], s[2]
                return (z0 + (z1 - z0) * f, u0 + (u1 - u0) * f), ((z1 - z0) / length, (u1 - u0) / length)
            (cz, cu), r, a0, _ = s[1], s[2], s[3], s[4]
            a = a0 + dist / r
            return (cz + r * math.cos(a), cu + r * math.sin(a)), (-math.sin(a), math.cos(a))
        dist -= length
    raise ValueError("past the end of the loop")


def pieces_of(t):
    """The loop's pieces: position (z, u), angle in degrees, and the road wheel each rests on."""
    g = t["gear"]
    path = loop_path(circles(t))
    total = sum(seg_length(s) for s in path)
    count = max(8, round(total / g["track"]["pitch"]))
    pitch = total / count
    out = []
    for k in range(count):
        (z, u), (dz, du) = point_at(path, (k + 0.5) * pitch)
        # The piece's z axis points along the walk, towards its front neighbour: yaw about the left axis
        # takes +z towards +x (up).
        angle = math.degrees(math.atan2(du, dz)) % 360
        anchor = None
        for i in range(t["stations"]):
            wz = (i - (t["stations"] - 1) / 2) * t["spacing"]
            if abs(z - wz) <= t["wheel_radius"] * 0.67 and u < t["wheel_y"]:
                anchor = i
        out.append({"z": z, "u": u, "angle": angle, "anchor": anchor})
    return out, pitch


# ---- Template parts -------------------------------------------------------------------------------

def side(left):
    return "L" if left else "R"


def reference_wheel(t):
    """The name pattern of the reference wheels: a middle road wheel, which rolls on the ground. The
    sprocket drives no belt here and spins free of the ground's pace while the tank speeds up."""
    return "RoadWheel_%%s_%d" % (t["stations"] // 2)


def static_track(t):
    """The static track's parent with both sides' pieces and the track colliders. The reference wheel's
    drawn radius plus the belt's thickness is the running radius."""
    g = t["gear"]["track"]
    reference = reference_wheel(t)
    pieces, pitch = pieces_of(t)
    n = len(pieces)
    children = []
    for left in (True, False):
        s = side(left)
        y = t["gauge"] if left else -t["gauge"]
        types = [1 if p["anchor"] is not None else 0 for p in pieces]
        for k in range(n):
            if types[k] == 0 and (types[(k + 1) % n] == 1 or types[k - 1] == 1):
                types[k] = 2
        for k, p in enumerate(pieces):
            track = {"type": "Static_Track_CS", "Type": types[k],
                     "Front_Transform": "../" + PREFIX % s + str((k + 1) % n + 1),
                     "Rear_Transform": "../" + PREFIX % s + str((k - 1) % n + 1),
                     "Mass": g["piece_mass"]}
            if types[k] == 1:
                track["Anchor_Name"] = "RoadWheel_%s_%d" % (s, p["anchor"])
                track["Anchor_Parent_Name"] = "RunningGear"
            children.append({
                "name": PREFIX % s + str(k + 1), "layer": 9,
                "position": r([p["u"], y, p["z"]]), "rotation": r([0, p["angle"], 270]),
                "components": [
                    # A link plate and its guide horn inside (the piece's -y); two meshes, as every piece costs
                    # a visibility test per mesh each frame.
                    mesh("box", [g["width"], g["thickness"], pitch * 0.92], TRACK_GREY, texture="textures/track.png"),
                    mesh("box", [0.05, g["thickness"] * 1.2, pitch * 0.5], STEEL, center=[0, -g["thickness"] * 0.6, 0]),
                    {"type": "BoxCollider", "Size": r([g["width"], g["thickness"], pitch]), "enabled": False},
                    track,
                ]})
        # What a shell strikes: the side of the belt, which breaks it and starts the chain at the piece
        # on the ground below the middle of the tank.
        us = [p["u"] for p in pieces]
        zs = [p["z"] for p in pieces]
        middle = min(range(n), key=lambda k: (abs(pieces[k]["z"]) + (0 if pieces[k]["u"] < t["wheel_y"] else 10)))
        # On the running gear's layer, which neither the tank's own wheels nor any other tank's meet, and
        # clear of the ground, so that the trigger costs the physics no contact pairs; shells still find it.
        low, high = min(us) + g["thickness"] + 0.05, max(us) + g["thickness"] / 2
        children.append({
            "name": "Track_Collider_" + s, "layer": 9,
            "position": r([(low + high) / 2, y, (max(zs) + min(zs)) / 2]),
            "components": [
                # As wide as the road wheels' spheres, which stand out of the belt's sides.
                {"type": "BoxCollider", "Is_Trigger": True,
                 "Size": r([high - low, max(g["width"], 2 * t["wheel_radius"] + 0.1),
                              max(zs) - min(zs) + g["thickness"]])},
                {"type": "Damage_Control_CS", "Type": 9, "Durability": g["durability"], "Sub_Durability": g["durability"],
                 "Linked_Transform": "../" + PREFIX % s + str(middle + 1)},
            ]})
    return {"name": "Static_Track", "rotation": [0, 0, 90],
            "components": [{"type": "Static_Track_CS", "Type": 9, "Length": r(pitch),
                            "Radius_Offset": g["thickness"], "Mass": g["piece_mass"],
                            "Reference_Name_L": reference % "L", "Reference_Parent_Name_L": "RunningGear",
                            "Reference_Name_R": reference % "R", "Reference_Parent_Name_R": "RunningGear"}],
            "children": children}


LINK_LENGTH = 0.2  # a repeat of the track texture along the belt [m]


def run_mesh(z0, z1, width, thickness, step=0.1):
    """A straight run of belt along z, cut every `step` so that it can bend: its texture's u runs along
    the belt (a repeat a link), v across it. Vertices are returned in the file's order."""
    import make_models
    m = make_models.Mesh()
    n = max(1, round((z1 - z0) / step))
    zs = [z0 + (z1 - z0) * k / n for k in range(n + 1)]
    w, h = width / 2, thickness / 2
    for a, b in zip(zs, zs[1:]):
        for quad, normal in (([(-w, h, a), (w, h, a), (w, h, b), (-w, h, b)], (0, 1, 0)),
                             ([(-w, -h, a), (-w, -h, b), (w, -h, b), (w, -h, a)], (0, -1, 0)),
                             ([(w, -h, a), (w, -h, b), (w, h, b), (w, h, a)], (1, 0, 0)),
                             ([(-w, -h, a), (-w, h, a), (-w, h, b), (-w, -h, b)], (-1, 0, 0))):
            base = len(m.positions)
            for x, y, z in quad:
                m.positions.append([x, y, z])
                m.normals.append(list(normal))
                m.uvs.append([z / LINK_LENGTH, (x + w) / width])
            m.indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return m


def scroll_tracks(t):
    """A scrolling track per side: the top and bottom runs as belts whose texture moves with the
    reference wheel, the bottom one bent by the road wheels (Track_Deform_CS with its vertex lists);
    each is removed when its side breaks. The belts' meshes are written beside the models."""
    import make_models
    g = t["gear"]["track"]
    length = t["idler"]["z"] - t["sprocket"]["z"]
    mid = (t["idler"]["z"] + t["sprocket"]["z"]) / 2
    top = max(t["sprocket"]["y"] + t["sprocket"]["radius"], t["idler"]["y"] + t["idler"]["radius"]) + g["thickness"] / 2
    bottom = t["wheel_y"] - t["wheel_radius"] + g["thickness"] / 2
    # Texture widths a degree of the reference wheel's turn: its drawn radius plus the belt is the rim.
    rim = t["wheel_radius"]
    rate = math.radians(1) * rim / LINK_LENGTH
    runs = {"Top": (top, length, -rate), "Bottom": (bottom, length - 0.6, rate)}
    meshes = {}
    for run, (_, run_length, _) in runs.items():
        meshes[run] = run_mesh(-run_length / 2, run_length / 2, g["width"], g["thickness"])
        make_models.write_gltf("track_run_%s_%s" % (run.lower(), t["name"]), meshes[run])
    stations = [((i - (t["stations"] - 1) / 2) * t["spacing"], i) for i in range(t["stations"])]
    out = []
    for left in (True, False):
        x = -t["gauge"] if left else t["gauge"]
        s = side(left)
        for run, (y, run_length, scroll_rate) in runs.items():
            comps = [mesh("model", [1, 1, 1], TRACK_GREY, texture="textures/track.png"),
                     {"type": "Track_Scroll_CS", "Reference_Wheel": "../RunningGear/" + reference_wheel(t) % s,
                      "Scroll_Rate": r(scroll_rate)}]
            comps[0]["Model"] = "models/track_run_%s_%s.gltf" % (run.lower(), t["name"])
            if run == "Bottom":
                # Each vertex rises with the road wheel nearest to it along the belt.
                movable = [[] for _ in stations]
                for k, p in enumerate(meshes[run].positions):
                    wz, i = min(stations, key=lambda st: abs(st[0] - (p[2] + mid)))
                    if abs(wz - (p[2] + mid)) <= t["spacing"] / 2:
                        movable[i].append(k)
                comps.append({"type": "Track_Deform_CS", "Anchor_Num": t["stations"],
                              "Anchor_Array": ["../RunningGear/RoadWheel_%s_%d" % (s, i) for _, i in stations],
                              "Initial_Pos_Array": [r(t["wheel_y"]) for _ in stations],
                              "Initial_Vertices": [r(p) for p in meshes[run].positions],
                              "Movable_Vertices_List": [" ".join(map(str, v)) for v in movable],
                              "Is_Prepared": True,
                              "Width_Array": [r(t["wheel_radius"] * 2)] * t["stations"],
                              "Height_Array": [r(t["wheel_radius"] * 2)] * t["stations"]})
            out.append({"name": "Track_%s_%s" % (run, s), "position": r([x, y, mid]), "components": comps})
    return out


def static_wheel(name, left, x, u, z, radius, width, color, teeth=False):
    """A wheel drawn over the track without physics, turned by the track: its disc first (its radius is
    the one the track reads), a hub, spokes so that the turn shows, and teeth on a sprocket."""
    comps = [mesh("cylinder", [2 * radius, width, 2 * radius], color),
             mesh("cylinder", [radius * 0.7, width + 0.04, radius * 0.7], STEEL),
             mesh("box", [radius * 1.6, width + 0.02, radius * 0.22], STEEL),
             mesh("box", [radius * 0.22, width + 0.02, radius * 1.6], STEEL)]
    if teeth:
        comps += [mesh("box", [2 * radius + 0.08, width * 0.5, 0.06], STEEL),
                  mesh("box", [0.06, width * 0.5, 2 * radius + 0.08], STEEL)]
    return {"name": name, "position": r([u, -x, z]), "rotation": [0, 0, 0 if left else 180],
            "components": comps + [{"type": "Static_Wheel_CS"}]}


def add_running_gear(t, hull_children, gear):
    """Adds the track, the static wheels and their sounds to a tracked template's parts (in place)."""
    if "gear" not in t:
        return
    g = t["gear"]
    for left in (True, False):
        s = side(left)
        x = -t["gauge"] if left else t["gauge"]
        for k, z in enumerate(g["return_rollers"]["z"]):
            gear.append(static_wheel("SupportWheel_%s_%d" % (s, k), left, x, g["return_rollers"]["y"], z,
                                     g["return_rollers"]["radius"], 0.2, RUBBER))
        # The sprocket's and idler's bodies only hold the track's ends; their drawn twins turn with the track.
        for body, key, drawn in (("Sprocket_", "sprocket", "SprocketWheel_"), ("Idler_", "idler", "IdlerWheel_")):
            wheel = next(p for p in gear if p["name"] == body + s)
            wheel["components"] = [c for c in wheel["components"] if c["type"] != "MeshRenderer"]
            gear.append(static_wheel(drawn + s, left, x, t[key]["y"], t[key]["z"], t[key]["radius"], 0.3, DARK_OLIVE,
                                     teeth=key == "sprocket"))
        for k in range(t["stations"]):
            wheel = next(p for p in gear if p["name"] == "RoadWheel_%s_%d" % (s, k))
            inner = 2 * (t["wheel_radius"] - g["track"]["thickness"])
            for c in wheel["components"]:
                if c["type"] == "MeshRenderer":
                    c["Size"] = r([inner, c["Size"][1], inner] if c["Mesh"] == "cylinder"
                                    else [inner * 0.6, c["Size"][1], c["Size"][2]])
    # The old top runs go; the track replaces them.
    hull_children[:] = [c for c in hull_children if not c["name"].startswith("Track_Top_")]
    if g["track"]["kind"] == "scroll":
        hull_children.extend(scroll_tracks(t))
    else:
        hull_children.append(static_track(t))


def name_steered_wheels(template):
    """Names a wheeled vehicle's steered wheels as the engine sound looks for them (in place)."""
    def walk(node):
        for c in node.get("children", []):
            for front, new in (("Wheel_FL", "SteeredWheel_L"), ("Wheel_FR", "SteeredWheel_R")):
                if c.get("name") == front:
                    c["name"] = new
            walk(c)
    walk(template["template"])


# ---- Sound ----------------------------------------------------------------------------------------

def sound_source(clip, **fields):
    return dict({"type": "AudioSource", "Clip": clip, "Spatial": True, "Min_Distance": 4, "Max_Distance": 250}, **fields)


def add_sounds(template, tracked=True):
    """Sound sources of a vehicle: the engine (and on a tracked one the track rattle) on a child of the main
    body, the landing thump on the main body, the turret and gun motors on their objects (in place)."""
    def walk(node):
        yield node
        for c in node.get("children", []):
            yield from walk(c)
    for node in walk(template["template"]):
        name = node.get("name", "")
        if name == "MainBody":
            node["components"] += [sound_source("sounds/impact.wav"), {"type": "Sound_Control_CS", "Type": 1}]
            children = node.setdefault("children", [])
            children.append({"name": "Engine_Sound", "components": [sound_source("sounds/engine_loop.wav"),
                                                                    {"type": "Sound_Control_CS", "Type": 0}]})
            if tracked:
                # Runs with the wheels like the engine, but silent at rest and rising faster.
                children.append({"name": "Track_Sound", "components": [
                    sound_source("sounds/track_rattle.wav"),
                    {"type": "Sound_Control_CS", "Type": 0, "Min_Engine_Pitch": 0.7, "Max_Engine_Pitch": 1.5,
                     "Min_Engine_Volume": 0, "Max_Engine_Volume": 0.35}]})
        elif name == "Turret_Base":
            node["components"] += [sound_source("sounds/motor_whine.wav"), {"type": "Sound_Control_CS", "Type": 2}]
        elif name.startswith("Cannon_Base"):
            node["components"] += [sound_source("sounds/motor_whine.wav", Pitch=1.4),
                                   {"type": "Sound_Control_CS", "Type": 3, "Max_Motor_Volume": 0.3}]


def main(argv):
    name = argv[0] if argv else "Light_Tank"
    t = {"name": name, "gauge": 1.05, "sprocket": {}, "idler": {}}
    t = with_gear(t)
    pieces, pitch = pieces_of(t)
    print("%s: %d pieces a side, %.4f m each" % (name, len(pieces), pitch))
    for k, p in enumerate(pieces):
        print("%3d z %6.3f up %6.3f angle %6.1f %s" % (k + 1, p["z"], p["u"], p["angle"],
                                                       "" if p["anchor"] is None else "on wheel %d" % p["anchor"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
