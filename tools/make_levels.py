#!/usr/bin/env python3
"""The level tool: turns the compact level descriptions in tools/levels/ into the objects of the
"Game Play" scene's level set-ups.

A description is one JSON file a level (level_NN.json, NN = 01..10) or for the endless set-up
(endless.json). It names the setting, the terrain's hills and ridges, the props (houses, ruins, rocks,
walls, trees), the player's start and route, the hostile tanks with their behaviour, and the level's
objective and events. Positions are [x, z] in metres on the battlefield (x right, z ahead of the
player's start); heights come from the terrain. A designer adds a level by writing a file; nothing
here changes. The format, field by field:

    {"level": 4,                         # 1..10 (absent in endless.json)
     "setting": "woodland",              # a key of SETTINGS: ground, tints, tree kind
     "objective": {"kill": 4},           # must agree with the mission manager's line for the level
     "terrain": {"size": 480, "samples": 65, "features": [
         {"kind": "hill", "at": [x, z], "radius": 40, "height": 9},
         {"kind": "ridge", "from": [x, z], "to": [x, z], "width": 30, "height": 7},
         {"kind": "hollow", "at": [x, z], "radius": 30, "depth": 3}]},
     "start": [x, z],                    # the player's start: the set-up's first child
     "player_route": [[x, z], ...],      # waypoints an autoplayed player's tank patrols
     "props": [{"kind": "house", "at": [x, z], "yaw": 20, "size": [9, 5, 7]},
               {"kind": "ruin", "at": [x, z], "yaw": 0, "size": [10, 4, 8]},
               {"kind": "rock", "at": [x, z], "size": 3},
               {"kind": "wall", "from": [x, z], "to": [x, z], "height": 2},
               {"kind": "trees", "at": [x, z], "radius": 20, "count": 8}],
     "hostiles": [{"name": "Enemy_1", "tank": "Light_Tank", "at": [x, z], "yaw": 180,
                   "behaviour": "patrol", "route": [[x, z], ...],   # or "guard" (holds its place)
                   "visibility": 150, "approach": 60, "open_fire": 140,
                   "attack": 1.0}],                  # optional: the hit energy of its shells, x1 by default
     "waves": [{"hostiles": [...], "events": [...]}, ...],   # endless.json only, in place of "hostiles"
     "events": [{"name": "Victory", "tag": "success",
                 "trigger": {"destroyed": ["Enemy_1"], "operator": "and"},
                 "action": {"message": "Target destroyed.", "color": [1, 0.8, 0.3, 1], "time": 3},
                 "removes": ["..."], "enables": ["..."], "disabled": false}]}

Spawning and artillery actions are checked but not yet written by the tool.
Triggers: {"timer": s}, {"destroyed": [names], "operator": "and" | "or", "need": n},
{"volume": {"at": [x, z], "size": [w, h, d]}, "who": "listed" | "hostile" | "friendly", "tanks": [..]}.
Actions: {"message": text, ...}, {"spawn": {hostile fields}}, {"ai_settings": {...}, "targets": [..]},
{"remove": [names]}, {"artillery": {"target": [x, z], "shells": n}}, {"delete_self": true}.
"Player" names the player's tank in triggers.

Run it to check every description and rewrite the battle scene:

    python3 tools/make_levels.py        (the same as python3 tools/make_shell_scenes.py)
"""

import json
import math
import os
import random
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEVELS = os.path.join(ROOT, "tools", "levels")

# The looks of the settings: the ground texture and its tint, the prop colours and the trees.
SETTINGS = {
    "woodland": {"ground": "textures/ground_grass.png", "tint": [0.95, 1.0, 0.9, 1], "scale": 4.0,
                 "wall": [0.72, 0.68, 0.6, 1], "roof": [0.45, 0.2, 0.15, 1], "rock": [0.5, 0.5, 0.47, 1],
                 "trunk": [0.36, 0.25, 0.15, 1], "crown": [0.2, 0.36, 0.14, 1], "outer": [0.55, 0.62, 0.42, 1]},
    "steppe": {"ground": "textures/ground_dirt.png", "tint": [1.0, 0.9, 0.72, 1], "scale": 5.0,
               "wall": [0.8, 0.72, 0.58, 1], "roof": [0.55, 0.42, 0.3, 1], "rock": [0.62, 0.55, 0.45, 1],
               "trunk": [0.4, 0.3, 0.2, 1], "crown": [0.42, 0.45, 0.22, 1], "outer": [0.7, 0.62, 0.46, 1]},
    # Snow: the winter camouflage's white and grey patches, large, read as drifts over frozen ground.
    "winter": {"ground": "textures/camo_winter.png", "tint": [1.05, 1.07, 1.12, 1], "scale": 12.0,
               "wall": [0.6, 0.6, 0.62, 1], "roof": [0.3, 0.3, 0.34, 1], "rock": [0.45, 0.46, 0.5, 1],
               "trunk": [0.3, 0.24, 0.2, 1], "crown": [0.16, 0.26, 0.2, 1], "outer": [0.86, 0.88, 0.92, 1]},
}

TANKS = {"Light_Tank", "Twin_Gun_Tank", "Command_Tank", "Armoured_Car"}
BEHAVIOURS = {"patrol", "guard"}
PROPS = {"house", "ruin", "rock", "wall", "trees"}
FEATURES = {"hill", "ridge", "hollow"}
TRIGGERS = {"timer", "destroyed", "volume"}
ACTIONS = {"message", "spawn", "ai_settings", "remove", "artillery", "delete_self"}
HOSTILE_RED = [0.95, 0.25, 0.2, 1]
# The objective lines the mission manager shows (GameManager::objectiveOf); the tests check the
# written scene against the game's own table.
OBJECTIVES = {1: "Kill 1 tank.", 2: "Kill 2 tank.", 3: "Kill 3 tank.", 4: "Kill 4 tank.", 5: "Kill 3 tank.",
              6: "Kill 3 tank.", 7: "Kill 4 tank.", 8: "Kill 4 tank.", 9: "Kill 4 tank.", 10: "Kill 4 tank."}
# Where the player's tank waits, as the scene places it, until the mission manager moves it to the
# level's start: it must be clear, level ground in every level.
WAITING_PLACE = [0, -20]


class LevelError(Exception):
    pass


# ---- Reading and checking ------------------------------------------------------------------------

def kills_of(objective_line):
    """The number of tanks in a mission manager's objective line ("Kill 3 tank.")."""
    words = objective_line.split()
    return int(words[1]) if len(words) > 1 and words[1].isdigit() else None


def check(desc, where, objective_line=None):
    """Raises LevelError naming the file, the object and the field when a description is unsound."""
    def fail(path, why):
        raise LevelError("%s: %s: %s" % (where, path, why))

    def point(p, path):
        if not (isinstance(p, list) and len(p) == 2 and all(isinstance(v, (int, float)) for v in p)):
            fail(path, "expected [x, z] in metres, got %r" % (p,))
        half = desc.get("terrain", {}).get("size", 480) / 2
        if abs(p[0]) > half or abs(p[1]) > half:
            fail(path, "%r lies off the %g m battlefield" % (p, 2 * half))

    setting = desc.get("setting", "woodland")
    if setting not in SETTINGS:
        fail("setting", "unknown setting %r (one of %s)" % (setting, ", ".join(sorted(SETTINGS))))
    if "start" not in desc:
        fail("start", "the level has no player start")
    point(desc["start"], "start")
    for i, p in enumerate(desc.get("player_route", [])):
        point(p, "player_route/%d" % i)
    for i, f in enumerate(desc.get("terrain", {}).get("features", [])):
        if f.get("kind") not in FEATURES:
            fail("terrain/features/%d/kind" % i, "unknown feature %r" % f.get("kind"))
        for key in ("at", "from", "to"):
            if key in f:
                point(f[key], "terrain/features/%d/%s" % (i, key))
    for i, p in enumerate(desc.get("props", [])):
        if p.get("kind") not in PROPS:
            fail("props/%d/kind" % i, "unknown prop %r" % p.get("kind"))
        for key in ("at", "from", "to"):
            if key in p:
                point(p[key], "props/%d/%s" % (i, key))

    groups = [("", desc)] if "waves" not in desc else [("waves/%d/" % w, g) for w, g in enumerate(desc["waves"])]
    names = set()
    for prefix, group in groups:
        for i, h in enumerate(group.get("hostiles", [])):
            path = "%shostiles/%d" % (prefix, i)
            name = h.get("name")
            if not name or name in names or name == "Player":
                fail(path + "/name", "a hostile needs a name of its own, got %r" % name)
            names.add(name)
            if h.get("tank") not in TANKS:
                fail(path + "/tank", "unknown tank %r (one of %s)" % (h.get("tank"), ", ".join(sorted(TANKS))))
            if h.get("behaviour", "guard") not in BEHAVIOURS:
                fail(path + "/behaviour", "unknown behaviour %r" % h.get("behaviour"))
            point(h.get("at"), path + "/at")
            if "attack" in h and not (isinstance(h["attack"], (int, float)) and h["attack"] > 0):
                fail(path + "/attack", "the hit energy factor is a number above 0, got %r" % (h["attack"],))
            if h.get("behaviour") == "patrol" and len(h.get("route", [])) < 2:
                fail(path + "/route", "a patrol needs two waypoints or more")
            for k, p in enumerate(h.get("route", [])):
                point(p, "%s/route/%d" % (path, k))

    for prefix, group in groups:
        events = group.get("events", [])
        event_names = {e.get("name") for e in events}
        for i, e in enumerate(events):
            path = "%sevents/%d" % (prefix, i)
            trigger, action = e.get("trigger", {}), e.get("action", {})
            if len(set(trigger) & TRIGGERS) != 1:
                fail(path + "/trigger", "needs exactly one of %s" % ", ".join(sorted(TRIGGERS)))
            if len(set(action) & ACTIONS) != 1:
                fail(path + "/action", "needs exactly one of %s" % ", ".join(sorted(ACTIONS)))
            for n in trigger.get("destroyed", []) + trigger.get("tanks", []) + action.get("targets", []) + \
                    action.get("remove", []):
                if n != "Player" and n not in names:
                    fail(path, "names the tank %r, which the level does not have" % n)
            if "spawn" in action and action["spawn"].get("tank") not in TANKS:
                fail(path + "/action/spawn/tank", "unknown tank %r" % action["spawn"].get("tank"))
            for key in ("removes", "enables"):
                for n in e.get(key, []):
                    if n not in event_names:
                        fail("%s/%s" % (path, key), "names the event %r, which the level does not have" % n)

    # The objective must be what the success event asks for.
    if "waves" not in desc:
        kill = desc.get("objective", {}).get("kill")
        if objective_line is not None and kill != kills_of(objective_line):
            fail("objective/kill", "%r, but the mission manager shows %r" % (kill, objective_line))
        wins = [e for e in desc.get("events", []) if e.get("tag") == "success"]
        if kill and not wins:
            fail("events", "no event tagged \"success\" ends the level")
        for e in wins:
            listed = e["trigger"].get("destroyed", [])
            need = len(listed) if e["trigger"].get("operator", "and") == "and" and "need" not in e["trigger"] \
                else e["trigger"].get("need", 1)
            if "destroyed" in e["trigger"] and need != kill:
                fail("events/%s/trigger" % e.get("name"),
                     "wins after %d destructions, but the objective asks for %r" % (need, kill))
        if kill and len(names) + sum(1 for e in desc.get("events", []) if "spawn" in e.get("action", {})) < kill:
            fail("hostiles", "%d hostile tanks cannot make the objective of %d" % (len(names), kill))
    return desc


def load(path, objective_line=None):
    where = os.path.relpath(path, ROOT)
    try:
        with open(path) as f:
            desc = json.load(f)
    except (OSError, ValueError) as e:
        raise LevelError("%s: %s" % (where, e))
    if not isinstance(desc, dict):
        raise LevelError("%s: a level description is a JSON object" % where)
    return check(desc, where, objective_line)


# ---- The terrain ---------------------------------------------------------------------------------

class Terrain:
    """A square height field centred on the battlefield's origin; its edges fall to 0 so that it
    meets the flat ground around it."""

    def __init__(self, spec):
        self.size = float(spec.get("size", 480))
        self.n = int(spec.get("samples", 65))
        self.x0 = self.z0 = -self.size / 2
        self.step = self.size / (self.n - 1)
        self.features = spec.get("features", [])
        self.heights = [round(self._shape(self.x0 + c * self.step, self.z0 + r * self.step), 2)
                        for r in range(self.n) for c in range(self.n)]

    def _shape(self, x, z):
        h = 0.0
        for f in self.features:
            if f["kind"] in ("hill", "hollow"):
                d = math.hypot(x - f["at"][0], z - f["at"][1]) / f["radius"]
                bump = 0.5 * (1 + math.cos(math.pi * d)) if d < 1 else 0.0
                h += bump * (f["height"] if f["kind"] == "hill" else -f["depth"])
            else:
                (ax, az), (bx, bz) = f["from"], f["to"]
                vx, vz = bx - ax, bz - az
                t = max(0.0, min(1.0, ((x - ax) * vx + (z - az) * vz) / (vx * vx + vz * vz)))
                d = math.hypot(x - ax - t * vx, z - az - t * vz) / (f["width"] / 2)
                # Rounded ends, so a ridge does not end in a cliff.
                end = min(t, 1 - t) * math.hypot(vx, vz) / (f["width"] / 2)
                bump = 0.5 * (1 + math.cos(math.pi * d)) if d < 1 else 0.0
                h += bump * f["height"] * min(1.0, 0.35 + end)
        edge = min(x - self.x0, self.x0 + self.size - x, z - self.z0, self.z0 + self.size - z) / 30.0
        # Never below the ground around the field: a hollow only lowers the hills it lies in.
        return max(0.0, h * max(0.0, min(1.0, edge)))

    def height(self, x, z):
        """Bilinear between the samples, as the collider reads them."""
        u = max(0.0, min(self.n - 1.0, (x - self.x0) / self.step))
        v = max(0.0, min(self.n - 1.0, (z - self.z0) / self.step))
        c, r = min(int(u), self.n - 2), min(int(v), self.n - 2)
        fu, fv = u - c, v - r
        h = self.heights
        a = h[r * self.n + c] * (1 - fu) + h[r * self.n + c + 1] * fu
        b = h[(r + 1) * self.n + c] * (1 - fu) + h[(r + 1) * self.n + c + 1] * fu
        return a * (1 - fv) + b * fv

    def objects(self, look):
        size = [self.size, 1, self.size]
        reps = self.size / (look["scale"] * 4)
        return [{"name": "Terrain", "position": [self.x0, 0, self.z0], "components": [
                    {"type": "TerrainCollider", "Columns": self.n, "Rows": self.n, "Size": size, "Heights": self.heights},
                    {"type": "MeshRenderer", "Mesh": "heightfield", "Size": size, "Height_Resolution": self.n,
                     "Heights": self.heights, "Texture": look["ground"], "Texture_Scale": [reps, reps],
                     "Color": look["tint"]}]},
                # The land beyond the battlefield, a little lower so that the two never fight for a pixel.
                {"name": "Outer_Ground", "position": [0, -0.2, 0], "components": [
                    {"type": "MeshRenderer", "Mesh": "plane", "Size": [2400, 1, 2400], "Texture": look["ground"],
                     "Texture_Scale": [2400 / (look["scale"] * 4)] * 2, "Color": look["outer"]},
                    # Solid only a little way past the field's edge: the navigation mesh bakes what collides.
                    {"type": "BoxCollider", "Size": [self.size + 160, 1, self.size + 160], "Center": [0, -0.5, 0]}]}]


# ---- Props ---------------------------------------------------------------------------------------

def r2(v):
    return [round(x, 3) for x in v]


def solid(name, pos, size, color, rot=(0, 0, 0), texture=None):
    """A static box that collides as it looks, so it also bakes into the navigation mesh."""
    m = {"type": "MeshRenderer", "Mesh": "box", "Size": r2(size), "Color": color}
    if texture:
        m["Texture"] = texture
    return {"name": name, "position": r2(pos), "rotation": r2(rot),
            "components": [m, {"type": "BoxCollider", "Size": r2(size)}]}


def grey_marker():
    return {"type": "MinimapMarker", "Color": [0.7, 0.7, 0.68, 1]}


def house(name, p, ground, look):
    """Walls under a pitched roof of two slabs that meet over the house's long (x) side."""
    w, h, d = p.get("size", [9, 4.5, 7])
    x, z = p["at"]
    pitch = 32
    slab = d / 2 / math.cos(math.radians(pitch)) + 0.4
    rise = d / 2 * math.tan(math.radians(pitch))
    # Sunk half a metre, so that no slope shows a gap under the walls.
    kids = [solid("Walls", [0, h / 2, 0], [w, h + 1, d], look["wall"])]
    for side, label in ((1, "N"), (-1, "S")):
        # Positive pitch tips the slab's far end down: the north slab falls away to the north.
        kids.append(solid("Roof_" + label, [0, h + 0.5 + rise / 2, side * d / 4], [w + 0.8, 0.3, slab], look["roof"],
                          rot=(side * pitch, 0, 0)))
    return {"name": name, "position": r2([x, ground - 0.5, z]), "rotation": [0, p.get("yaw", 0), 0],
            "components": [grey_marker()], "children": kids}


def ruin(name, p, ground, look, rng):
    """What a shell left of a house: wall stumps of uneven height and rubble."""
    w, h, d = p.get("size", [10, 4, 8])
    x, z = p["at"]
    t = 0.6
    kids = []
    for i, (cx, cz, sx, sz) in enumerate([(0, d / 2, w, t), (0, -d / 2, w * 0.6, t), (-w / 2, 0, t, d), (w / 2, d / 4, t, d / 2)]):
        hh = h * rng.uniform(0.45, 1.0)
        kids.append(solid("Wall_%d" % i, [cx, hh / 2, cz], [sx, hh + 1, sz], look["wall"]))
    for i in range(4):
        s = rng.uniform(0.8, 1.6)
        kids.append(solid("Rubble_%d" % i, [rng.uniform(-w / 3, w / 3), 0.4, rng.uniform(-d / 3, d / 3)],
                          [s * 1.4, s, s], look["wall"], rot=(rng.uniform(-15, 15), rng.uniform(0, 90), rng.uniform(-15, 15))))
    return {"name": name, "position": r2([x, ground - 0.5, z]), "rotation": [0, p.get("yaw", 0), 0],
            "components": [grey_marker()], "children": kids}


def rock(name, p, ground, look, rng):
    """A boulder of two tilted blocks, half buried."""
    s = p.get("size", 3)
    x, z = p["at"]
    kids = [solid("Block_%d" % i, [rng.uniform(-0.3, 0.3) * s, s * 0.25 * (1 - i * 0.3), rng.uniform(-0.3, 0.3) * s],
                  [s * rng.uniform(0.9, 1.3), s * rng.uniform(0.6, 0.9), s * rng.uniform(0.8, 1.1)], look["rock"],
                  rot=(rng.uniform(-20, 20), rng.uniform(0, 180), rng.uniform(-20, 20))) for i in range(2)]
    return {"name": name, "position": r2([x, ground - 0.2 * s, z]), "components": [grey_marker()], "children": kids}


def wall(name, p, terrain, look):
    """A field wall of blocks, each standing on the ground where it is."""
    (ax, az), (bx, bz) = p["from"], p["to"]
    length = math.hypot(bx - ax, bz - az)
    n = max(1, int(length / 2.5))
    yaw = math.degrees(math.atan2(bx - ax, bz - az))
    h = p.get("height", 1.8)
    kids = []
    for i in range(n):
        t = (i + 0.5) / n
        x, z = ax + t * (bx - ax), az + t * (bz - az)
        kids.append(solid("Block_%d" % i, [x, terrain.height(x, z) + h / 2 - 0.3, z], [0.8, h + 0.6, length / n - 0.1],
                          look["wall"], rot=(0, yaw, 0)))
    return {"name": name, "components": [], "children": kids}


def trees(name, p, terrain, look, rng):
    """A copse: trunks that stop a tank, crowns it can see through only as gaps between them."""
    x0, z0 = p["at"]
    kids = []
    for i in range(p.get("count", 6)):
        a, d = rng.uniform(0, 2 * math.pi), p.get("radius", 15) * math.sqrt(rng.uniform(0, 1))
        x, z = x0 + d * math.cos(a), z0 + d * math.sin(a)
        g, tall = terrain.height(x, z), rng.uniform(7, 11)
        kids.append({"name": "Tree_%d" % i, "position": r2([x, g, z]), "children": [
            {"name": "Trunk", "position": [0, tall * 0.3, 0], "components": [
                {"type": "MeshRenderer", "Mesh": "cylinder", "Size": [0.6, tall * 0.6, 0.6], "Color": look["trunk"]},
                {"type": "CapsuleCollider", "Radius": 0.35, "Height": tall * 0.6}]},
            {"name": "Crown", "position": r2([0, tall * 0.68, 0]), "components": [
                {"type": "MeshRenderer", "Mesh": "sphere", "Size": r2([tall * 0.45, tall * 0.6, tall * 0.45]),
                 "Color": look["crown"]}]}]})
    return {"name": name, "children": kids}


def props(desc, terrain, look):
    rng = random.Random(desc.get("level", 0) * 7919 + 17)
    out = []
    for i, p in enumerate(desc.get("props", [])):
        name = "%s_%d" % (p["kind"].capitalize(), i)
        if p["kind"] in ("house", "ruin", "rock"):
            g = min(terrain.height(p["at"][0] + dx, p["at"][1] + dz) for dx in (-3, 0, 3) for dz in (-3, 0, 3))
        if p["kind"] == "house":
            out.append(house(name, p, g, look))
        elif p["kind"] == "ruin":
            out.append(ruin(name, p, g, look, rng))
        elif p["kind"] == "rock":
            out.append(rock(name, p, g, look, rng))
        elif p["kind"] == "wall":
            out.append(wall(name, p, terrain, look))
        else:
            out.append(trees(name, p, terrain, look, rng))
    return out


# ---- Tanks ---------------------------------------------------------------------------------------

def waypoints(name, route, terrain):
    # On the ground: a waypoint counts as reached by its distance in all three axes.
    return {"name": name, "children": [{"name": "WayPoint_%d" % i, "position": r2([x, terrain.height(x, z), z])}
                                       for i, (x, z) in enumerate(route)]}


def hostile(h, terrain, pack_path):
    """A hostile AI tank: a patrol over its route, or a guard that holds its place and turns to face
    what it sees."""
    ident = {"Tank_ID": 0, "Relationship": 1, "ReSpawn_Times": h.get("respawns", 0),
             "Visibility_Radius": h.get("visibility", 150), "OpenFire_Distance": h.get("open_fire", 140),
             "Face_Enemy": True}
    if "attack" in h:
        ident["Attack_Multiplier"] = h["attack"]
    if h.get("behaviour", "guard") == "patrol":
        ident.update({"WayPoint_Pack": pack_path, "Patrol_Type": 0, "Approach_Distance": h.get("approach", 60)})
    else:
        ident["Approach_Distance"] = h.get("approach", "inf")
    x, z = h["at"]
    return {"name": h["name"], "template": "templates/tanks/%s_AI" % h["tank"],
            "position": r2([x, terrain.height(x, z), z]), "rotation": [0, h.get("yaw", 180), 0],
            "components": [{"type": "MinimapMarker", "Target": "./MainBody", "Color": HOSTILE_RED}],
            "overrides": {"": {"Tank_ID_Control_CS": ident}, "MainBody/AI": {"AI_CS": {"WayPoint_Radius": 8}}}}


STATE_TEXT = "HUD/Battle/AI_States/State_%d"  # the battle's enemy list, written by make_shell_scenes.py
STATE_SLOTS = 5


def tanks(hostiles, terrain, owner_path):
    out = []
    for i, h in enumerate(hostiles):
        if h.get("behaviour") == "patrol":
            out.append(waypoints(h["name"] + "_Route", h["route"], terrain))
        tank = hostile(h, terrain, "%s/%s_Route" % (owner_path, h["name"]))
        # The first hostiles of a level or wave show their state in the enemy list.
        if i < STATE_SLOTS:
            tank["overrides"][""]["Tank_ID_Control_CS"].update(
                {"AI_State_Text": STATE_TEXT % (i + 1), "Tank_Name": h["name"].replace("_", " ")})
        out.append(tank)
    return out


MESSAGE_TEXT = "HUD/Battle/Message"  # the battle's message line (UI_Text_Control_CS), written by make_shell_scenes.py


def tank_path(name, owner_path):
    return "Player" if name == "Player" else "%s/%s" % (owner_path, name)


def events(group, owner_path, terrain):
    """The event objects of a level or wave: each description becomes one Event_Controller_CS, with a
    trigger volume of its own for a volume trigger. Chains name events by their description names."""
    out = []
    for e in group.get("events", []):
        trig, act = e["trigger"], e["action"]
        c = {"type": "Event_Controller_CS"}
        if "timer" in trig:
            c.update({"Trigger_Type": 0, "Trigger_Time": trig["timer"]})
        elif "destroyed" in trig:
            tanks = [tank_path(n, owner_path) for n in trig["destroyed"]]
            c.update({"Trigger_Type": 1, "Trigger_Num": len(tanks), "Trigger_Tanks": tanks,
                      "Operator_Type": 1 if trig.get("operator") == "or" else 0})
            if "need" in trig:
                c.update({"All_Trigger_Flag": False, "Necessary_Num": trig["need"]})
        else:
            v = trig["volume"]
            x, z = v["at"]
            w, h, d = v.get("size", [20, 10, 20])
            out.append({"name": e["name"] + "_Volume", "layer": 2,
                        "position": r2([x, terrain.height(x, z) + h / 2, z]),
                        "components": [{"type": "BoxCollider", "Size": [w, h, d], "Is_Trigger": True},
                                       {"type": "Trigger_Collider_CS"}]})
            who = {"listed": 0, "hostile": 1, "friendly": 2}[trig.get("who", "listed")]
            c.update({"Trigger_Type": 2, "Trigger_Setting_Type": who,
                      "Trigger_Collider_Script": "%s/%s_Volume" % (owner_path, e["name"])})
            if who == 0:
                tanks = [tank_path(n, owner_path) for n in trig.get("tanks", [])]
                c.update({"Trigger_Num": len(tanks), "Trigger_Tanks": tanks,
                          "Operator_Type": 1 if trig.get("operator") == "or" else 0})
        if "message" in act:
            c.update({"Event_Type": 1, "Event_Text": MESSAGE_TEXT, "Event_Message": act["message"],
                      "Event_Message_Color": act.get("color", [1, 1, 1, 1]), "Event_Message_Time": act.get("time", 3)})
        elif "ai_settings" in act:
            a = act["ai_settings"]
            targets = [tank_path(n, owner_path) for n in act.get("targets", [])]
            c.update({"Event_Type": 2, "Trigger_Itself_Flag": not targets, "Target_Num": len(targets),
                      "Target_Tanks": targets, "New_Visibility_Radius": a.get("visibility", 512),
                      "New_Approach_Distance": a.get("approach", 256), "New_OpenFire_Distance": a.get("open_fire", 512),
                      "New_Face_Enemy": a.get("face_enemy", True), "New_Patrol_Type": 0})
        elif "remove" in act:
            targets = [tank_path(n, owner_path) for n in act["remove"]]
            c.update({"Event_Type": 3, "Trigger_Itself_Flag": False, "Target_Num": len(targets), "Target_Tanks": targets})
        elif "delete_self" in act:
            c["Event_Type"] = 10
        else:
            # Spawning and artillery need a template slot and a battery in the set-up; no level asks yet.
            raise LevelError("%s: events/%s/action: %s is not written by the tool yet" % (owner_path, e["name"],
                                                                                       sorted(act)[0]))
        removes = ["%s/%s" % (owner_path, n) for n in e.get("removes", [])]
        enables = ["%s/%s" % (owner_path, n) for n in e.get("enables", [])]
        c.update({"Useless_Event_Num": len(removes), "Useless_Events": removes,
                  "Disabled_Event_Num": len(enables), "Disabled_Events": enables})
        if e.get("disabled"):
            c["enabled"] = False
        node = {"name": e["name"], "components": [c]}
        if e.get("tag"):
            node["tag"] = e["tag"]
        out.append(node)
    return out


# ---- Set-ups -------------------------------------------------------------------------------------

def setup_children(desc, owner_path):
    """The children of a level's set-up (or the endless set-up): the start first, then the ground,
    the props, the player's route, the tanks and the events."""
    look = SETTINGS[desc.get("setting", "woodland")]
    terrain = Terrain(desc.get("terrain", {}))
    if terrain.height(*WAITING_PLACE) > 0.05:
        raise LevelError("%s: terrain: the player's tank waits on level ground at %r before it is placed at "
                         "the start; keep hills away from there" % (owner_path, WAITING_PLACE))
    sx, sz = desc["start"]
    kids = [{"name": "Start", "position": r2([sx, terrain.height(sx, sz), sz])}]
    kids.append({"name": "Ground", "children": terrain.objects(look)})
    kids.append({"name": "Props", "children": props(desc, terrain, look)})
    if desc.get("player_route"):
        kids.append(waypoints("Player_Route", desc["player_route"], terrain))
    if "waves" in desc:
        for w, wave in enumerate(desc["waves"]):
            wave_path = "%s/Wave_%d" % (owner_path, w + 1)
            kids.append({"name": "Wave_%d" % (w + 1), "active": w == 0,
                         "children": tanks(wave.get("hostiles", []), terrain, wave_path) +
                                     events(wave, wave_path, terrain)})
    else:
        kids += tanks(desc.get("hostiles", []), terrain, owner_path)
        kids += events(desc, owner_path, terrain)
    return kids


def level_path(n):
    return os.path.join(LEVELS, "level_%02d.json" % n)


def campaign():
    """The ten level set-ups: from their descriptions, or an empty field with a start for a level
    that has none yet."""
    out = []
    for n in range(1, 11):
        path = level_path(n)
        owner = "Levels/Level_%d" % n
        if os.path.exists(path):
            desc = load(path, OBJECTIVES[n])
            if desc.get("level") != n:
                raise LevelError("%s: level: says %r, but the file is level %d's" % (os.path.relpath(path, ROOT),
                                                                                       desc.get("level"), n))
            kids = setup_children(desc, owner)
        else:
            kids = setup_children({"start": [0, -20], "terrain": {"samples": 2}}, owner)
        out.append({"name": "Level_%d" % n, "active": False, "children": kids})
    return out


def endless():
    desc = load(os.path.join(LEVELS, "endless.json"))
    if len(desc.get("waves", [])) != 5:
        raise LevelError("tools/levels/endless.json: waves: the endless mode has five waves, not %d"
                         % len(desc.get("waves", [])))
    return {"name": "EndLess", "active": False, "children": setup_children(desc, "EndLess")}


def main(argv):
    import make_shell_scenes
    return make_shell_scenes.main(argv)


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    try:
        sys.exit(main(sys.argv[1:]))
    except LevelError as e:
        print("error:", e, file=sys.stderr)
        sys.exit(1)
