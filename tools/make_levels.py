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
     "setting": "woodland",              # a key of SETTINGS: woodland, steppe, winter, desert
     "objective": {"kill": 4},           # must agree with the mission manager's line for the level
     "terrain": {"size": 480, "samples": 65, "features": [
         {"kind": "hill", "at": [x, z], "radius": 40, "height": 9},
         {"kind": "ridge", "from": [x, z], "to": [x, z], "width": 30, "height": 7},
         {"kind": "hollow", "at": [x, z], "radius": 30, "depth": 3},
         {"kind": "stream", "points": [[x, z], ...], "width": 14, "depth": 2.6,
          "fords": [[x, z], ...]}]},     # a channel below the level ground with water in it; deep
                                         # water is cut out of the navigation mesh, a ford is a
                                         # shallow crossing with gentle banks
     "roads": [{"points": [[x, z], ...], "width": 7}],   # drawn on the ground map, the ground
                                         # levelled across them; where a road crosses a stream away
                                         # from a ford, the tool builds a bridge
     "start": [x, z],                    # the player's start: the set-up's first child
     "player_route": [[x, z], ...],      # waypoints an autoplayed player's tank patrols
     "props": [{"kind": "house", "at": [x, z], "yaw": 20, "size": [9, 5, 7]},
               {"kind": "ruin", "at": [x, z], "yaw": 0, "size": [10, 4, 8]},
               {"kind": "village", "at": [x, z], "radius": 30, "houses": 4, "ruins": 2},  # round a
                                         # trampled square, facing it, off the roads
               {"kind": "rock", "at": [x, z], "size": 3},
               {"kind": "outcrop", "at": [x, z], "radius": 10, "height": 6, "count": 6},
               {"kind": "wall", "from": [x, z], "to": [x, z], "height": 2, "loose": true},  # of stones
               {"kind": "trees", "at": [x, z], "radius": 20, "count": 8}],
     "hostiles": [{"name": "Enemy_1", "tank": "Light_Tank", "at": [x, z], "yaw": 180,
                   "behaviour": "patrol", "route": [[x, z], ...],
                   "visibility": 150, "approach": 60, "open_fire": 140,
                   "attack": 1.0}],                  # optional: the hit energy of its shells, x1 by default
     "allies": [{"name": "Ally_1", "tank": "Light_Tank", "at": [x, z], "yaw": 0, "behaviour": "follow"}],
     "waves": [{"hostiles": [...], "allies": [...], "events": [...]}, ...],   # endless.json only
     "events": [{"name": "Victory", "tag": "success",
                 "trigger": {"destroyed": ["Enemy_1"], "operator": "and"},
                 "action": {"message": "Target destroyed.", "color": [1, 0.8, 0.3, 1], "time": 3},
                 "removes": ["..."], "enables": ["..."], "disabled": false}]}

The ground: each set-up's terrain wears a ground map the tool paints (content/textures/levels/
level_NN.png, endless.png): the setting's ground, with its patches of bare earth and the trampled
squares of villages, rock on slopes steeper than the setting's limit and round rocks and outcrops,
and the roads. Everything but water collides as drawn and bakes into the navigation mesh; the stones
of a "loose" wall come loose when the level starts.

Tanks. A hostile (side 1) or an ally (side 0, on the player's side) is an AI tank of one of TANKS:
    "behaviour": "patrol" (loops over "route", two waypoints or more), "guard" (holds its place and
    turns to face what it sees; the default) or "follow" (keeps near "follow": a tank's name or
    "Player", the default); "visibility", "approach", "open_fire" (m), "lost_count" (s a lost target
    is hunted), "respawns" (lives after the first), "no_attack" (never given a target: a convoy).
Names are unique in a level (or wave) across its tanks and events; "Player" is the player's tank.

Triggers:
    {"timer": s}                                        s seconds after the event is armed
    {"destroyed": [names], "operator": "and" | "or", "need": n}    n of them (and only; their wrecks
                                                        stay, as a removed wreck no longer counts)
    {"volume": {"at": [x, z], "size": [w, h, d]}, "who": "listed" | "hostile" | "friendly",
     "tanks": [names], "operator": "and" | "or", "need": n}       a box standing on the ground
Actions:
    {"message": text, "color": [r, g, b, a], "time": s}  on the battle's message line
    {"spawn": {"side": "hostile" | "friendly", "tank": ..., "at": [x, z], ...tank fields}}
        the tank appears at "at" (a metre up, so that it settles on a slope) when the event
        fires; triggers and targets name it by the event's name; the objective counts hostile
        spawns
    {"ai_settings": {"visibility", "approach", "open_fire", "lost_count", "face_enemy",
                     "no_attack", "follow": name, "route": [[x, z], ...], "patrol": "ordered" |
                     "random", "respawns": n}, "targets": [names]}
        without "follow" or "route" a changed tank holds the place where the change finds it
    {"remove": [names]}
    {"artillery": {"target": [x, z] | name, "shells": n, "radius": m, "interval": [min, max]}}
        a barrage of high-explosive shells from a battery of the event's own; a named target is
        shelled where it is when the event fires
    {"delete_self": true}
AI settings and removal without targets ("targets": [] or "remove": []) act on the tank that sets
the event off: a volume trigger of any hostile, any friendly, or listed tanks with "or".
"enables" names events written "disabled": true, which wait until then; a disabled event that no
event enables is refused, as it could never fire. The tag "success" wins the level when its event
fires, "fail" loses it.

Run it to check every description and rewrite the battle scene, or only to check some files:

    python3 tools/make_levels.py        (the same as python3 tools/make_shell_scenes.py)
    python3 tools/make_levels.py --check tools/levels/level_04.json ...
"""

import json
import math
import os
import random
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEVELS = os.path.join(ROOT, "tools", "levels")

# The looks of the settings: the ground texture and its tint, the ground map's three layers (patches,
# rock, road: see ground_map), the slope in degrees from which rock shows, how much of the ground the
# patches take (0 none .. 1 all, as a noise threshold the other way round), the prop colours, trees, water.
T = "textures/ground_%s.png"
SETTINGS = {
    "woodland": {"ground": T % "grass", "tint": [0.95, 1.0, 0.9, 1], "scale": 6.0, "splat": [T % "dirt", T % "rock", T % "road"],
                 "rock_slope": 21, "patches": 0.62, "water": [0.3, 0.42, 0.48, 1],
                 "wall": [0.72, 0.68, 0.6, 1], "roof": [0.45, 0.2, 0.15, 1], "rock": [1.0, 0.98, 0.92, 1],
                 "trunk": [0.36, 0.25, 0.15, 1], "crown": [0.2, 0.36, 0.14, 1], "outer": [0.55, 0.62, 0.42, 1]},
    "steppe": {"ground": T % "steppe", "tint": [1.0, 0.97, 0.9, 1], "scale": 7.0, "splat": [T % "dirt", T % "rock", T % "road"],
               "rock_slope": 20, "patches": 0.6, "water": [0.34, 0.42, 0.44, 1],
               "wall": [0.8, 0.72, 0.58, 1], "roof": [0.55, 0.42, 0.3, 1], "rock": [1.0, 0.92, 0.78, 1],
               "trunk": [0.4, 0.3, 0.2, 1], "crown": [0.42, 0.45, 0.22, 1], "outer": [0.72, 0.66, 0.45, 1]},
    # Frozen earth shows through the snow in patches; the roads are ploughed tracks.
    "winter": {"ground": T % "snow", "tint": [1.0, 1.0, 1.02, 1], "scale": 8.0, "splat": [T % "dirt", T % "rock", T % "road"],
               "rock_slope": 22, "patches": 0.72, "water": [0.36, 0.44, 0.52, 1],
               "wall": [0.6, 0.6, 0.62, 1], "roof": [0.3, 0.3, 0.34, 1], "rock": [0.92, 0.95, 1.0, 1],
               "trunk": [0.3, 0.24, 0.2, 1], "crown": [0.16, 0.26, 0.2, 1], "outer": [0.86, 0.88, 0.92, 1]},
    # Sand over pale gravel pans, rock outcrops, the tracks dark where wheels have churned the sand.
    "desert": {"ground": T % "sand", "tint": [1.0, 0.98, 0.94, 1], "scale": 8.0, "splat": [T % "road", T % "rock", T % "dirt"],
               "rock_slope": 19, "patches": 0.74, "water": [0.3, 0.44, 0.48, 1],
               "wall": [0.85, 0.76, 0.6, 1], "roof": [0.66, 0.5, 0.34, 1], "rock": [1.0, 0.8, 0.6, 1],
               "trunk": [0.45, 0.36, 0.24, 1], "crown": [0.38, 0.42, 0.2, 1], "outer": [0.84, 0.74, 0.55, 1]},
}

TANKS = {"Light_Tank", "Twin_Gun_Tank", "Command_Tank", "Armoured_Car"}
BEHAVIOURS = {"patrol", "guard", "follow"}
SIDES = {"hostile": 1, "friendly": 0}
PROPS = {"house", "ruin", "rock", "outcrop", "wall", "trees", "village"}
FEATURES = {"hill", "ridge", "hollow", "stream"}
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
    def number(v, path, low, high):
        if not isinstance(v, (int, float)) or isinstance(v, bool) or not low <= v <= high:
            fail(path, "expected a number from %g to %g, got %r" % (low, high, v))

    def line(pts, path):
        if not isinstance(pts, list) or len(pts) < 2:
            fail(path, "a line needs two points or more, got %r" % (pts,))
        for k, q in enumerate(pts):
            point(q, "%s/%d" % (path, k))
        for k in range(len(pts) - 1):
            if pts[k] == pts[k + 1]:
                fail("%s/%d" % (path, k + 1), "repeats the point before it")

    terrain = desc.get("terrain", {})
    if not isinstance(terrain, dict):
        fail("terrain", "expected an object")
    if "samples" in terrain:
        number(terrain["samples"], "terrain/samples", 2, 257)
    # What a kind needs, and the range of each number it takes.
    needs = {"hill": ("at", "radius", "height"), "hollow": ("at", "radius", "depth"), "ridge": ("from", "to", "width", "height"),
             "stream": ("points",), "house": ("at",), "ruin": ("at",), "rock": ("at",), "outcrop": ("at",),
             "wall": ("from", "to"), "trees": ("at",), "village": ("at",)}
    ranges = {"radius": (1, 200), "height": (0.1, 60), "depth": (0.1, 20), "width": (1, 200), "size": (0.3, 30),
              "count": (1, 60), "houses": (0, 12), "ruins": (0, 12), "yaw": (-360, 360)}
    for section, kinds in (("terrain/features", FEATURES), ("props", PROPS)):
        items = terrain.get("features", []) if section == "terrain/features" else desc.get("props", [])
        for i, f in enumerate(items):
            path = "%s/%d" % (section, i)
            if not isinstance(f, dict) or f.get("kind") not in kinds:
                fail(path + "/kind", "unknown %s %r (one of %s)" % ("feature" if section != "props" else "prop",
                                                                     f.get("kind") if isinstance(f, dict) else f,
                                                                     ", ".join(sorted(kinds))))
            for key in needs[f["kind"]]:
                if key not in f:
                    fail("%s/%s" % (path, key), "a %s needs %r" % (f["kind"], key))
            for key in ("at", "from", "to"):
                if key in f:
                    point(f[key], "%s/%s" % (path, key))
            for key, (low, high) in ranges.items():
                if key in f and not (key == "size" and isinstance(f[key], list)):
                    number(f[key], "%s/%s" % (path, key), low, high)
            if f["kind"] == "stream":
                line(f["points"], path + "/points")
                for k, q in enumerate(f.get("fords", [])):
                    point(q, "%s/fords/%d" % (path, k))
            if f["kind"] == "wall" and f["from"] == f["to"]:
                fail(path + "/to", "a wall needs two different ends")
            if f["kind"] == "village" and f.get("houses", 4) + f.get("ruins", 2) < 1:
                fail(path, "a village needs a house or a ruin")
    for i, road in enumerate(desc.get("roads", [])):
        if not isinstance(road, dict) or "points" not in road:
            fail("roads/%d/points" % i, "a road is {\"points\": [[x, z], ...], \"width\": metres}")
        line(road["points"], "roads/%d/points" % i)
        if "width" in road:
            number(road["width"], "roads/%d/width" % i, 2, 30)

    groups = [("", desc)] if "waves" not in desc else [("waves/%d/" % w, g) for w, g in enumerate(desc["waves"])]
    for prefix, group in groups:
        check_group(group, prefix, point, fail)

    # The objective must be what the success event asks for.
    if "waves" not in desc:
        kill = desc.get("objective", {}).get("kill")
        if objective_line is not None and kill != kills_of(objective_line):
            fail("objective/kill", "%r, but the mission manager shows %r" % (kill, objective_line))
        wins = [(i, e) for i, e in enumerate(desc.get("events", [])) if e.get("tag") == "success"]
        if kill and not wins:
            fail("events", "no event tagged \"success\" ends the level")
        hostile_names = set(hostile_tanks(desc))
        for i, e in wins:
            listed = e["trigger"].get("destroyed", [])
            need = len(listed) if e["trigger"].get("operator", "and") == "and" and "need" not in e["trigger"] \
                else e["trigger"].get("need", 1)
            if "destroyed" in e["trigger"] and need != kill:
                fail("events/%d/trigger" % i,
                     "wins after %d destructions, but the objective asks for %r" % (need, kill))
            for n in listed:
                if n not in hostile_names:
                    fail("events/%d/trigger/destroyed" % i,
                         "%r is not a hostile tank: only hostiles count towards the objective" % n)
        if kill and len(hostile_names) < kill:
            fail("hostiles", "%d hostile tanks cannot make the objective of %d" % (len(hostile_names), kill))
    return desc


def hostile_tanks(group):
    """The names of a level's (or wave's) hostile tanks: those placed and those its events spawn."""
    return [h.get("name") for h in group.get("hostiles", [])] + \
        [e.get("name") for e in group.get("events", [])
         if isinstance(e.get("action"), dict) and isinstance(e["action"].get("spawn"), dict)
         and e["action"]["spawn"].get("side", "hostile") == "hostile"]


def is_number(v, low=None):
    return isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v) and \
        (low is None or v >= low)


TANK_NUMBERS = ("visibility", "approach", "open_fire", "lost_count")


def check_tank(t, path, point, fail):
    """The fields every AI tank shares, placed or spawned, hostile or allied."""
    if not isinstance(t, dict):
        fail(path, "a tank is a JSON object, got %r" % (t,))
    if t.get("tank") not in TANKS:
        fail(path + "/tank", "unknown tank %r (one of %s)" % (t.get("tank"), ", ".join(sorted(TANKS))))
    behaviour = t.get("behaviour", "guard")
    if behaviour not in BEHAVIOURS:
        fail(path + "/behaviour", "unknown behaviour %r (one of %s)" % (behaviour, ", ".join(sorted(BEHAVIOURS))))
    point(t.get("at"), path + "/at")
    if behaviour == "patrol" and len(t.get("route", [])) < 2:
        fail(path + "/route", "a patrol needs two waypoints or more")
    for k, p in enumerate(t.get("route", [])):
        point(p, "%s/route/%d" % (path, k))
    if "follow" in t and behaviour != "follow":
        fail(path + "/follow", "only a tank whose behaviour is \"follow\" follows")
    for key in TANK_NUMBERS:
        if key in t and not (is_number(t[key]) and t[key] > 0):
            fail("%s/%s" % (path, key), "a distance or time above 0, got %r" % (t[key],))
    if "respawns" in t and not (isinstance(t["respawns"], int) and not isinstance(t["respawns"], bool)
                                and t["respawns"] >= 0):
        fail(path + "/respawns", "a whole number of 0 or more, got %r" % (t["respawns"],))
    if "no_attack" in t and not isinstance(t["no_attack"], bool):
        fail(path + "/no_attack", "true or false, got %r" % (t["no_attack"],))
    if "attack" in t and not (is_number(t["attack"]) and t["attack"] > 0):
        fail(path + "/attack", "the hit energy factor is a number above 0, got %r" % (t["attack"],))


AI_SETTINGS = {"visibility", "approach", "open_fire", "lost_count", "face_enemy", "no_attack", "follow", "route",
               "patrol", "respawns"}
PATROLS = {"ordered": 0, "random": 1}
SPAWN_FIELDS = {"side", "tank", "at", "yaw", "behaviour", "route", "follow", "respawns", "no_attack", "attack"} | set(TANK_NUMBERS)


def check_group(group, prefix, point, fail):
    """The tanks and events of a level or of one endless wave."""
    names, events = {}, group.get("events", [])
    for key in ("hostiles", "allies"):
        for i, t in enumerate(group.get(key, [])):
            path = "%s%s/%d" % (prefix, key, i)
            name = t.get("name") if isinstance(t, dict) else None
            if not isinstance(name, str) or not name or name in names or name == "Player":
                fail(path + "/name", "a tank needs a name of its own, got %r" % (name,))
            check_tank(t, path, point, fail)
            names[name] = "tank"
    for i, e in enumerate(events):
        path = "%sevents/%d" % (prefix, i)
        name = e.get("name") if isinstance(e, dict) else None
        if not isinstance(name, str) or not name or name in names or name == "Player":
            fail(path + "/name", "an event needs a name that no tank or event of the level has, got %r" % (name,))
        names[name] = "event"
    tanks = {n for n, kind in names.items() if kind == "tank"} | {"Player"}
    spawned = {e["name"] for e in events if isinstance(e.get("action"), dict) and "spawn" in e["action"]}
    tanks |= spawned

    def tank_name(n, path):
        if n not in tanks:
            fail(path, "names the tank %r, which the level does not have" % (n,))

    def name_list(v, path, allow_empty=True):
        if not isinstance(v, list) or not all(isinstance(n, str) for n in v) or (not v and not allow_empty):
            fail(path, "a list of tank names, got %r" % (v,))
        for n in v:
            tank_name(n, path)
        return v

    for key in ("hostiles", "allies"):
        for i, t in enumerate(group.get(key, [])):
            if t.get("behaviour") == "follow":
                tank_name(t.get("follow", "Player"), "%s%s/%d/follow" % (prefix, key, i))

    enabled_by = set()
    for i, e in enumerate(events):
        path = "%sevents/%d" % (prefix, i)
        trigger, action = e.get("trigger", {}), e.get("action", {})
        if not isinstance(trigger, dict) or len(set(trigger) & TRIGGERS) != 1:
            fail(path + "/trigger", "needs exactly one of %s" % ", ".join(sorted(TRIGGERS)))
        if not isinstance(action, dict) or len(set(action) & ACTIONS) != 1:
            fail(path + "/action", "needs exactly one of %s" % ", ".join(sorted(ACTIONS)))
        listed = []
        if "timer" in trigger and not is_number(trigger["timer"], 0):
            fail(path + "/trigger/timer", "seconds of 0 or more, got %r" % (trigger["timer"],))
        if "destroyed" in trigger:
            listed = name_list(trigger["destroyed"], path + "/trigger/destroyed", allow_empty=False)
        if "volume" in trigger:
            v = trigger["volume"]
            if not isinstance(v, dict):
                fail(path + "/trigger/volume", "a box {\"at\": [x, z], \"size\": [w, h, d]}, got %r" % (v,))
            point(v.get("at"), path + "/trigger/volume/at")
            size = v.get("size", [20, 10, 20])
            if not (isinstance(size, list) and len(size) == 3 and all(is_number(x) and x > 0 for x in size)):
                fail(path + "/trigger/volume/size", "[w, h, d] in metres above 0, got %r" % (size,))
            who = trigger.get("who", "listed")
            if who not in ("listed", "hostile", "friendly"):
                fail(path + "/trigger/who", "one of listed, hostile, friendly, got %r" % (who,))
            if who == "listed":
                listed = name_list(trigger.get("tanks", []), path + "/trigger/tanks", allow_empty=False)
            elif "tanks" in trigger:
                fail(path + "/trigger/tanks", "any %s tank sets the event off; it lists none" % who)
        if trigger.get("operator", "and") not in ("and", "or"):
            fail(path + "/trigger/operator", "\"and\" or \"or\", got %r" % (trigger.get("operator"),))
        if "need" in trigger:
            need = trigger["need"]
            if trigger.get("operator", "and") != "and" or not listed:
                fail(path + "/trigger/need", "only an \"and\" over listed tanks needs a number of them")
            if not (isinstance(need, int) and not isinstance(need, bool) and 1 <= need <= len(listed)):
                fail(path + "/trigger/need", "between 1 and the %d listed tanks, got %r" % (len(listed), need))
        # Acting on the tank that set the event off: only these triggers hand one over.
        hands_over = "volume" in trigger and (trigger.get("who", "listed") != "listed" or
                                              trigger.get("operator", "and") == "or")
        if "message" in action:
            if not isinstance(action["message"], str) or not action["message"]:
                fail(path + "/action/message", "a text, got %r" % (action["message"],))
            color = action.get("color", [1, 1, 1, 1])
            if not (isinstance(color, list) and len(color) == 4 and all(is_number(c, 0) for c in color)):
                fail(path + "/action/color", "[r, g, b, a], got %r" % (color,))
            if "time" in action and not (is_number(action["time"]) and action["time"] > 0):
                fail(path + "/action/time", "seconds above 0, got %r" % (action["time"],))
        if "spawn" in action:
            sp = action["spawn"]
            if not isinstance(sp, dict):
                fail(path + "/action/spawn", "a tank to spawn, got %r" % (sp,))
            for key in sp:
                if key not in SPAWN_FIELDS:
                    fail("%s/action/spawn/%s" % (path, key), "not a field of a spawned tank (it is named by its event)")
            if sp.get("side", "hostile") not in SIDES:
                fail(path + "/action/spawn/side", "\"hostile\" or \"friendly\", got %r" % (sp.get("side"),))
            check_tank(sp, path + "/action/spawn", point, fail)
            if sp.get("behaviour") == "follow":
                tank_name(sp.get("follow", "Player"), path + "/action/spawn/follow")
        if "ai_settings" in action:
            a = action["ai_settings"]
            if not isinstance(a, dict) or not a:
                fail(path + "/action/ai_settings", "the settings to change, got %r" % (a,))
            for key in a:
                if key not in AI_SETTINGS:
                    fail("%s/action/ai_settings/%s" % (path, key), "not an AI setting (one of %s)"
                         % ", ".join(sorted(AI_SETTINGS)))
            for key in TANK_NUMBERS:
                if key in a and not (is_number(a[key]) and a[key] > 0):
                    fail("%s/action/ai_settings/%s" % (path, key), "a distance or time above 0, got %r" % (a[key],))
            for key in ("face_enemy", "no_attack"):
                if key in a and not isinstance(a[key], bool):
                    fail("%s/action/ai_settings/%s" % (path, key), "true or false, got %r" % (a[key],))
            if "patrol" in a and a["patrol"] not in PATROLS:
                fail(path + "/action/ai_settings/patrol", "\"ordered\" or \"random\", got %r" % (a["patrol"],))
            if "respawns" in a and not (isinstance(a["respawns"], int) and not isinstance(a["respawns"], bool)
                                        and a["respawns"] >= 0):
                fail(path + "/action/ai_settings/respawns", "a whole number of 0 or more, got %r" % (a["respawns"],))
            if "follow" in a:
                tank_name(a["follow"], path + "/action/ai_settings/follow")
                if "route" in a:
                    fail(path + "/action/ai_settings/route", "a tank that follows has no route")
            if "route" in a:
                if not isinstance(a["route"], list) or not a["route"]:
                    fail(path + "/action/ai_settings/route", "a list of waypoints [x, z], got %r" % (a["route"],))
                for k, p in enumerate(a["route"]):
                    point(p, "%s/action/ai_settings/route/%d" % (path, k))
            targets = name_list(action.get("targets", []), path + "/action/targets")
            if not targets and not hands_over:
                fail(path + "/action/targets", "without targets the change acts on the tank that sets the event "
                     "off, which only a volume trigger of any hostile, any friendly or listed tanks with \"or\" hands over")
        if "remove" in action:
            if not name_list(action["remove"], path + "/action/remove") and not hands_over:
                fail(path + "/action/remove", "without tanks the removal acts on the tank that sets the event off, "
                     "which only a volume trigger of any hostile, any friendly or listed tanks with \"or\" hands over")
        if "artillery" in action:
            art = action["artillery"]
            if not isinstance(art, dict) or "target" not in art:
                fail(path + "/action/artillery/target", "a barrage needs a target: [x, z] or a tank's name")
            if isinstance(art["target"], str):
                tank_name(art["target"], path + "/action/artillery/target")
            else:
                point(art["target"], path + "/action/artillery/target")
            shells = art.get("shells")
            if not (isinstance(shells, int) and not isinstance(shells, bool) and shells >= 1):
                fail(path + "/action/artillery/shells", "a whole number of shells of 1 or more, got %r" % (shells,))
            if "radius" in art and not (is_number(art["radius"]) and art["radius"] > 0):
                fail(path + "/action/artillery/radius", "metres above 0, got %r" % (art["radius"],))
            iv = art.get("interval", [0.6, 1.2])
            if not (isinstance(iv, list) and len(iv) == 2 and all(is_number(x, 0) for x in iv) and iv[0] <= iv[1]):
                fail(path + "/action/artillery/interval", "[min, max] seconds, min <= max, got %r" % (iv,))
        if "delete_self" in action and action["delete_self"] is not True:
            fail(path + "/action/delete_self", "true, got %r" % (action["delete_self"],))
        for key in ("removes", "enables"):
            for n in e.get(key, []):
                if names.get(n) != "event":
                    fail("%s/%s" % (path, key), "names the event %r, which the level does not have" % (n,))
                if n == e["name"]:
                    fail("%s/%s" % (path, key), "an event cannot %s itself" % key[:-1])
        for n in e.get("enables", []):
            if not next(x for x in events if x["name"] == n).get("disabled"):
                fail(path + "/enables", "enables %r, which is not \"disabled\" and so runs from the start" % n)
            enabled_by.add(n)
    for i, e in enumerate(events):
        if e.get("disabled") and e["name"] not in enabled_by:
            fail("%sevents/%d/disabled" % (prefix, i), "%r waits for an event to enable it, and none does" % e["name"])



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

def smooth(t):
    return 0.5 * (1 + math.cos(math.pi * min(1.0, max(0.0, t))))


def densify(points, step):
    """The polyline's points at most `step` metres apart, with the arc length at each."""
    out = [(points[0][0], points[0][1], 0.0)]
    for (ax, az), (bx, bz) in zip(points, points[1:]):
        n = max(1, int(math.ceil(math.hypot(bx - ax, bz - az) / step)))
        for k in range(1, n + 1):
            x, z = ax + (bx - ax) * k / n, az + (bz - az) * k / n
            out.append((x, z, out[-1][2] + math.hypot(x - out[-1][0], z - out[-1][1])))
    return out


def line_field(line, x0, z0, step, count, reach):
    """For a count x count grid of points (x0 + c * step, z0 + r * step), the distance to a densified
    polyline and the index of the line's point nearest along it, for points within `reach`; others
    get (inf, -1). Each segment visits only the grid points round it."""
    out = [(math.inf, -1)] * (count * count)
    for j in range(len(line) - 1):
        (ax, az, _), (bx, bz, _) = line[j], line[j + 1]
        vx, vz = bx - ax, bz - az
        vv = max(vx * vx + vz * vz, 1e-9)
        c0 = max(0, int((min(ax, bx) - reach - x0) / step))
        c1 = min(count - 1, int((max(ax, bx) + reach - x0) / step) + 1)
        r0 = max(0, int((min(az, bz) - reach - z0) / step))
        r1 = min(count - 1, int((max(az, bz) + reach - z0) / step) + 1)
        for r in range(r0, r1 + 1):
            z = z0 + r * step
            for c in range(c0, c1 + 1):
                x = x0 + c * step
                t = max(0.0, min(1.0, ((x - ax) * vx + (z - az) * vz) / vv))
                d = math.hypot(x - ax - t * vx, z - az - t * vz)
                if d < reach and d < out[r * count + c][0]:
                    out[r * count + c] = (d, j if t < 0.5 else j + 1)
    return out


def segments_cross(a, b, c, d):
    """Where segment a-b crosses segment c-d, or None."""
    rx, rz, sx, sz = b[0] - a[0], b[1] - a[1], d[0] - c[0], d[1] - c[1]
    den = rx * sz - rz * sx
    if abs(den) < 1e-9:
        return None
    t = ((c[0] - a[0]) * sz - (c[1] - a[1]) * sx) / den
    u = ((c[0] - a[0]) * rz - (c[1] - a[1]) * rx) / den
    return (a[0] + t * rx, a[1] + t * rz) if 0 <= t <= 1 and 0 <= u <= 1 else None


WATER_LEVEL = -0.5   # a stream's surface, below the field's level ground
FORD_BED = -0.95     # a ford's bed: a tank wades through 0.45 m of water
FORD_REACH = 14.0    # metres along the stream that a ford keeps shallow
DEEP_TOP = -0.6      # the top of the navigation mesh's cut out of deep water


class Terrain:
    """A square height field centred on the battlefield's origin; its edges fall to 0 so that it
    meets the flat ground around it. Roads are levelled across their width and follow the lie of the
    land along it; streams cut a channel below the field's level ground, shallow at their fords."""

    def __init__(self, spec, roads=()):
        self.size = float(spec.get("size", 480))
        self.n = int(spec.get("samples", 65))
        self.x0 = self.z0 = -self.size / 2
        self.step = self.size / (self.n - 1)
        self.features = [f for f in spec.get("features", []) if f["kind"] != "stream"]
        self.streams = [dict(f, line=densify(f["points"], 4.0)) for f in spec.get("features", []) if f["kind"] == "stream"]
        grid = [[self._shape(self.x0 + c * self.step, self.z0 + r * self.step) for c in range(self.n)]
                for r in range(self.n)]
        self.heights = [h for row in grid for h in row]
        # Roads: each road's centre line takes the ground's heights, smoothed along it, and the ground
        # across the road is pulled to that line.
        self.roads = []
        for road in roads:
            line = densify(road["points"], 4.0)
            raw = [self.height(x, z) for x, z, _ in line]
            prof = [sum(raw[max(0, i - 4):i + 5]) / len(raw[max(0, i - 4):i + 5]) for i in range(len(raw))]
            self.roads.append({"line": line, "profile": prof, "width": road.get("width", 7)})
        heights = list(self.heights)
        for road in self.roads:
            reach = road["width"] / 2 + 8
            field = line_field(road["line"], self.x0, self.z0, self.step, self.n, reach)
            for i in range(len(heights)):
                d, k = field[i]
                if d < reach:
                    w = 1.0 if d < road["width"] / 2 + 1 else smooth((d - road["width"] / 2 - 1) / (reach - road["width"] / 2 - 1))
                    heights[i] = heights[i] * (1 - w) + road["profile"][k] * w
        # Streams last: they cut through roads, which cross them on a bridge or at a ford.
        for st in self.streams:
            half = st.get("width", 14) / 2
            field = line_field(st["line"], self.x0, self.z0, self.step, self.n, half * 2)
            for i in range(len(heights)):
                x, z = self.x0 + (i % self.n) * self.step, self.z0 + (i // self.n) * self.step
                d = field[i][0]
                if d == math.inf:
                    continue
                ford = max([0.0] + [1 - math.hypot(x - fx, z - fz) / FORD_REACH for fx, fz in st.get("fords", [])])
                # A ford's banks run out twice as wide, so that a tank can drive down to it.
                reach = half * (1 + ford)
                if d < reach:
                    bed = -st.get("depth", 2.6) * (1 - ford) + FORD_BED * ford
                    c = smooth(d / reach) * self.edge(x, z)
                    heights[i] = min(heights[i], heights[i] * (1 - c) + bed * c)
        self.heights = [round(h, 2) for h in heights]

    def edge(self, x, z):
        return max(0.0, min(1.0, min(x - self.x0, self.x0 + self.size - x, z - self.z0, self.z0 + self.size - z) / 30.0))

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
        # Never below the ground around the field: a hollow only lowers the hills it lies in.
        return max(0.0, h * self.edge(x, z))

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

    def slope(self, x, z):
        """The ground's steepness in degrees, over a metre or two."""
        e = 1.5
        gx = (self.height(x + e, z) - self.height(x - e, z)) / (2 * e)
        gz = (self.height(x, z + e) - self.height(x, z - e)) / (2 * e)
        return math.degrees(math.atan(math.hypot(gx, gz)))

    def crossings(self):
        """Where a road crosses a stream: (x, z, road, stream, at a ford)."""
        out = []
        for road in self.roads:
            for st in self.streams:
                rl, sl = road["line"], st["line"]
                for i in range(len(rl) - 1):
                    for j in range(len(sl) - 1):
                        p = segments_cross(rl[i], rl[i + 1], sl[j], sl[j + 1])
                        # A crossing on a shared corner of the lines is found by each segment there.
                        if p and all(math.hypot(p[0] - q[0], p[1] - q[1]) > 10 or q[2] is not road or q[3] is not st
                                     for q in out):
                            ford = any(math.hypot(p[0] - fx, p[1] - fz) < FORD_REACH for fx, fz in st.get("fords", []))
                            out.append((p[0], p[1], road, st, ford, i))
        return out

    def objects(self, look, splat):
        size = [self.size, 1, self.size]
        # Height fields and planes lay their texture coordinates in tenths of a metre.
        tiles = [round(10.0 / look["scale"], 4)] * 2
        ground = {"type": "MeshRenderer", "Mesh": "heightfield", "Size": size, "Height_Resolution": self.n,
                  "Heights": self.heights, "Texture": look["ground"], "Texture_Scale": tiles, "Color": look["tint"]}
        if splat:
            ground.update({"Splat_Map": splat, "Splat_Textures": look["splat"]})
        out = [{"name": "Terrain", "position": [self.x0, 0, self.z0], "components": [
                   {"type": "TerrainCollider", "Columns": self.n, "Rows": self.n, "Size": size, "Heights": self.heights},
                   ground]}]
        # The land beyond the battlefield, a little lower so that the two never fight for a pixel, solid
        # only a little way past the field's edge (the navigation mesh bakes what collides). Over a field
        # whose streams cut below it, it is a frame round the field instead of one sheet under it.
        half, far, solid_reach = self.size / 2, 1200.0, 80.0
        if min(self.heights) > -0.1:
            pieces = [("Outer", (-far, far, -far, far))]
        else:
            pieces = [("Outer_" + label, box) for label, box in (
                ("N", (-far, far, half, far)), ("S", (-far, far, -far, -half)),
                ("E", (half, far, -half, half)), ("W", (-far, -half, -half, half)))]
        frame = []
        for label, (x0, x1, z0, z1) in pieces:
            cx0, cx1 = max(x0, -half - solid_reach), min(x1, half + solid_reach)
            cz0, cz1 = max(z0, -half - solid_reach), min(z1, half + solid_reach)
            frame.append({"name": label, "position": r2([(x0 + x1) / 2, 0, (z0 + z1) / 2]), "components": [
                {"type": "MeshRenderer", "Mesh": "plane", "Size": r2([x1 - x0, 1, z1 - z0]), "Texture": look["ground"],
                 "Texture_Scale": tiles, "Color": look["outer"]},
                {"type": "BoxCollider", "Size": r2([cx1 - cx0, 1, cz1 - cz0]),
                 "Center": r2([(cx0 + cx1 - x0 - x1) / 2, -0.5, (cz0 + cz1 - z0 - z1) / 2])}]})
        out.append({"name": "Outer_Ground", "position": [0, -0.2, 0], "children": frame})
        out += self.water(look)
        return out

    def water(self, look):
        """The streams' surfaces (drawn, not solid: a tank wades), and where a stream runs deep, a cut
        in the navigation mesh, so that tanks plan their way over a bridge or through a ford."""
        out = []
        for s, st in enumerate(self.streams):
            width = st.get("width", 14)
            pts = densify(st["points"], 16.0)
            for k in range(len(pts) - 1):
                (ax, az, _), (bx, bz, _) = pts[k], pts[k + 1]
                mx, mz = (ax + bx) / 2, (az + bz) / 2
                if self.edge(mx, mz) < 0.2:
                    continue
                length = math.hypot(bx - ax, bz - az)
                yaw = math.degrees(math.atan2(bx - ax, bz - az))
                out.append({"name": "Water_%d_%d" % (s, k), "position": r2([mx, WATER_LEVEL - 0.1, mz]),
                            "rotation": [0, round(yaw, 2), 0], "components": [
                                {"type": "MeshRenderer", "Mesh": "box", "Size": r2([width * 0.8, 0.2, length + 1]),
                                 "Color": look["water"], "Cast_Shadows": False}]})
                # Cut below the level ground only, so that a bridge's deck over the water stays walkable.
                if not any(math.hypot(mx - fx, mz - fz) < FORD_REACH + 4 for fx, fz in st.get("fords", [])) \
                        and self.edge(mx, mz) > 0.6:
                    out.append({"name": "Deep_%d_%d" % (s, k), "position": r2([mx, DEEP_TOP - 1.4, mz]),
                                "rotation": [0, round(yaw, 2), 0],
                                "components": [{"type": "NavObstacle", "Size": r2([width * 0.5, 2.8, length + 0.5])}]})
        return out


# ---- The ground's look ---------------------------------------------------------------------------

SPLAT_SIZE = 256  # texels of a level's ground map, about two metres each on a 480 m field


def value_noise(x, z, seed):
    """Smooth noise in 0..1 at a lattice of unit cells (x, z in cells)."""
    def at(i, j):
        h = (i * 374761393 + j * 668265263 + seed * 2147483647) & 0xffffffff
        h = ((h ^ (h >> 13)) * 1274126177) & 0xffffffff
        return ((h ^ (h >> 16)) & 0xffff) / 65535.0
    i, j = math.floor(x), math.floor(z)
    fx, fz = x - i, z - j
    sx, sz = fx * fx * (3 - 2 * fx), fz * fz * (3 - 2 * fz)
    a, b, c, d = at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)
    return (a + (b - a) * sx) * (1 - sz) + (c + (d - c) * sx) * sz


def png(path, width, height, rows):
    """Writes 8-bit RGB rows (bytes, top row first) as a PNG file."""
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    raw = b"".join(b"\x00" + row for row in rows)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def ground_map(desc, terrain, look, name):
    """The level's ground map (content/textures/levels/NAME.png): red the setting's patches (bare earth,
    trampled ground round villages), green rock (steep slopes, round rocks and outcrops), blue the roads.
    A road covers what lies under it; rock covers patches. Returns its resource path."""
    n = SPLAT_SIZE
    seed = desc.get("level", 0) * 31 + 7
    rocks = [(p["at"][0], p["at"][1], p.get("size", 3) * (1.2 if p["kind"] == "rock" else 1.6))
             for p in desc.get("props", []) if p["kind"] in ("rock", "outcrop")]
    squares = [(p["at"][0], p["at"][1], p.get("radius", 30) * 0.8) for p in desc.get("props", []) if p["kind"] == "village"]
    step = terrain.size / n
    roads = [(line_field(rd["line"], terrain.x0 + step / 2, terrain.z0 + step / 2, step, n, rd["width"] / 2 + 2),
              rd["width"] / 2) for rd in terrain.roads]
    # The streams' banks are bare mud.
    banks = [(line_field(st["line"], terrain.x0 + step / 2, terrain.z0 + step / 2, step, n, st.get("width", 14) + 6),
              st.get("width", 14) * 0.45) for st in terrain.streams]
    rows = []
    for r in range(n):
        # Row 0 of the file is the far (+z) edge: the renderer turns files over to put their first row on top.
        gr = n - 1 - r
        z = terrain.z0 + (gr + 0.5) * step
        row = bytearray()
        for c in range(n):
            x = terrain.x0 + (c + 0.5) * step
            road = 0.0
            for field, half in roads:
                d = field[gr * n + c][0]
                road = max(road, 1.0 if d < half - 1 else smooth((d - half + 1) / 2.5))
            grain = value_noise(x / 5, z / 5, seed + 2)
            # A ragged edge: the slope limit moves a few degrees with the noise.
            rock = max(0.0, min(1.0, (terrain.slope(x, z) - look["rock_slope"] + 12 * (grain - 0.5)) / 3.0))
            for rx, rz, rr in rocks:
                rock = max(rock, 0.9 * smooth(math.hypot(x - rx, z - rz) / (rr * 2.2)))
            noise = value_noise(x / 28, z / 28, seed) * 0.65 + value_noise(x / 7, z / 7, seed + 1) * 0.35
            patch = max(0.0, min(1.0, (noise - look["patches"]) * 9))
            for vx, vz, vr in squares:
                patch = max(patch, 0.8 * smooth(math.hypot(x - vx, z - vz) / vr))
            for field, half in banks:
                patch = max(patch, smooth((field[gr * n + c][0] - half) / 5))
            rock *= 1 - road
            patch *= 1 - road - rock
            row += bytes((int(patch * 255 + 0.5), int(rock * 255 + 0.5), int(road * 255 + 0.5)))
        rows.append(bytes(row))
    rel = "textures/levels/%s.png" % name
    png(os.path.join(ROOT, "content", rel), n, n, rows)
    return rel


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
                  rot=(rng.uniform(-20, 20), rng.uniform(0, 180), rng.uniform(-20, 20)), texture=ROCK) for i in range(2)]
    return {"name": name, "position": r2([x, ground - 0.2 * s, z]), "components": [grey_marker()], "children": kids}


ROCK = T % "rock"  # rocks and outcrops wear the ground's rock, tinted by the setting
WALL_BLOCK = [1.6, 0.6, 0.7]  # a field wall's stone: length, height, depth in metres
WALL_BLOCK_MASS = 500


def wall(name, p, terrain, look):
    """A field wall of stones, laid in courses with the joints staggered, as the wall builder lays
    them. With "loose": true each stone becomes a body of its own when the level starts, so that a
    tank can push through or a shell knock it apart (a wall in front of a guard soon stops covering
    it); without, the wall is mortared: one row of tall blocks that stands. The stones are solid when
    the navigation mesh bakes, so paths go round the wall while it stands."""
    (ax, az), (bx, bz) = p["from"], p["to"]
    length = math.hypot(bx - ax, bz - az)
    bl, bh, bd = WALL_BLOCK
    courses = max(1, int(round(p.get("height", 1.8) / bh)))
    bh = p.get("height", 1.8) / courses - 0.02  # the courses make the wall's height
    per = max(1, int(length / bl))
    yaw = math.degrees(math.atan2(bx - ax, bz - az))
    ux, uz = (bx - ax) / length, (bz - az) / length
    if not p.get("loose", False):
        # Mortared: one row of tall blocks, each standing on the ground where it is.
        n = max(1, int(length / 2.5))
        h = p.get("height", 1.8)
        kids = []
        for i in range(n):
            t = (i + 0.5) / n
            x, z = ax + t * (bx - ax), az + t * (bz - az)
            kids.append(solid("Block_%d" % i, [x, terrain.height(x, z) + h / 2 - 0.3, z], [0.8, h + 0.6, length / n - 0.1],
                              look["wall"], rot=(0, yaw, 0)))
        return {"name": name, "components": [], "children": kids}
    gap = 0.02
    loose = p.get("loose", False)
    kids = []
    for k in range(courses):
        shift = 0.5 if k % 2 else 0.0
        for i in range(per - (1 if shift else 0)):
            t = (i + 0.5 + shift) * bl
            x, z = ax + ux * t, az + uz * t
            # The lowest course sits on the highest ground under its stone, every course on the last.
            g = max(terrain.height(x + ux * e, z + uz * e) for e in (-bl / 2, 0, bl / 2))
            kids.append({"name": "Block_%d_%d" % (k, i), "position": r2([x, g + bh / 2 + k * (bh + gap) + gap, z]),
                         "rotation": [0, round(yaw + 90, 2), 0], "components": [
                             {"type": "MeshRenderer", "Mesh": "box", "Size": r2([bl - 0.04, bh, bd]), "Color": look["wall"]},
                             {"type": "BoxCollider", "Size": r2([bl - 0.04, bh, bd])}] +
                            ([{"type": "Wall_Builder_Finishing_CS", "Mass": WALL_BLOCK_MASS}] if loose else [])})
    builder = {"type": "Wall_Builder_CS", "Type": 3, "X_Number": per, "Y_Number": courses, "Z_Number": 1,
               "X_Spacing": bl, "Y_Spacing": bh + gap, "Z_Spacing": bd, "Scale": WALL_BLOCK, "Block_Mass": WALL_BLOCK_MASS}
    return {"name": name, "components": [builder], "children": kids}


def outcrop(name, p, ground, look, rng):
    """A desert outcrop: a heap of big, tilted slabs of rock."""
    r, h = p.get("radius", 10), p.get("height", 6)
    kids = []
    for i in range(p.get("count", 6)):
        a, d = rng.uniform(0, 2 * math.pi), r * 0.6 * math.sqrt(rng.uniform(0, 1))
        s = rng.uniform(0.5, 1.0)
        kids.append(solid("Slab_%d" % i, [d * math.cos(a), h * s * 0.35, d * math.sin(a)],
                          [r * rng.uniform(0.5, 0.9), h * s, r * rng.uniform(0.4, 0.7)], look["rock"],
                          rot=(rng.uniform(-18, 18), rng.uniform(0, 180), rng.uniform(-18, 18)), texture=ROCK))
    return {"name": name, "position": r2([p["at"][0], ground - 0.3, p["at"][1]]), "components": [grey_marker()],
            "children": kids}


def village(name, p, terrain, look, rng):
    """A few houses and ruins round a square, turned to face it, kept off the roads through it and
    clear of each other; a building that finds no such place is left out."""
    x0, z0 = p["at"]
    radius = p.get("radius", 30)
    kinds = ["house"] * p.get("houses", 4) + ["ruin"] * p.get("ruins", 2)
    rng.shuffle(kinds)
    kids, placed, start = [], [], rng.uniform(0, 2 * math.pi)
    for i, kind in enumerate(kinds):
        for attempt in range(16):
            a = start + 2 * math.pi * (i + 0.13 * attempt * (1 if attempt % 2 else -1)) / len(kinds)
            d = radius * rng.uniform(0.6, 0.95)
            x, z = x0 + d * math.sin(a), z0 + d * math.cos(a)
            # The building's half diagonal and the road's half width clear of each other.
            if all(line_field(rd["line"], x, z, 1, 1, rd["width"] / 2 + 8)[0][0] == math.inf for rd in terrain.roads) \
                    and all(math.hypot(x - px, z - pz) > 13 for px, pz in placed):
                break
        else:
            continue
        placed.append((x, z))
        size = [rng.uniform(7, 10), rng.uniform(3.8, 5), rng.uniform(6, 7.5)]
        part = {"kind": kind, "at": [x, z], "yaw": round(math.degrees(a) + 180, 1), "size": r2(size)}
        g = min(terrain.height(x + dx, z + dz) for dx in (-3, 0, 3) for dz in (-3, 0, 3))
        kids.append(house("House_%d" % i, part, g, look) if kind == "house" else ruin("Ruin_%d" % i, part, g, look, rng))
    return {"name": name, "children": kids}


def bridge(name, x, z, road, stream, terrain, look):
    """A timber bridge where a road crosses a stream: a deck from bank to bank at the road's height,
    rails along its sides, two piers in the water."""
    line = road["line"]
    k = min(range(len(line)), key=lambda i: (line[i][0] - x) ** 2 + (line[i][1] - z) ** 2)
    a, b = line[max(0, k - 1)], line[min(len(line) - 1, k + 1)]
    yaw = math.degrees(math.atan2(b[0] - a[0], b[1] - a[1]))
    ux, uz = math.sin(math.radians(yaw)), math.cos(math.radians(yaw))
    span = stream.get("width", 14) * 1.5 + 6
    width = road["width"] + 1
    # The deck's top a little over the higher bank, so that a tank climbs a small step onto it.
    top = max(terrain.height(x + ux * span / 2, z + uz * span / 2), terrain.height(x - ux * span / 2, z - uz * span / 2)) + 0.2
    deck = [0.5, 0.38, 0.26, 1]
    kids = [solid("Deck", [0, -0.3, 0], [width, 0.6, span], deck)]
    for side, label in ((-1, "L"), (1, "R")):
        kids.append(solid("Rail_" + label, [side * (width / 2 - 0.15), 0.45, 0], [0.3, 0.9, span], deck))
        kids.append(solid("Pier_" + label, [0, -1.8, side * span / 4], [width - 1, 2.6, 0.9], look["rock"], texture=ROCK))
    return {"name": name, "position": r2([x, top, z]), "rotation": [0, round(yaw, 2), 0],
            "components": [grey_marker()], "children": kids}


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
        if p["kind"] in ("house", "ruin", "rock", "outcrop"):
            g = min(terrain.height(p["at"][0] + dx, p["at"][1] + dz) for dx in (-3, 0, 3) for dz in (-3, 0, 3))
        if p["kind"] == "house":
            out.append(house(name, p, g, look))
        elif p["kind"] == "ruin":
            out.append(ruin(name, p, g, look, rng))
        elif p["kind"] == "rock":
            out.append(rock(name, p, g, look, rng))
        elif p["kind"] == "outcrop":
            out.append(outcrop(name, p, g, look, rng))
        elif p["kind"] == "wall":
            out.append(wall(name, p, terrain, look))
        elif p["kind"] == "village":
            out.append(village(name, p, terrain, look, rng))
        else:
            out.append(trees(name, p, terrain, look, rng))
    for i, (x, z, road, stream, ford, _) in enumerate(terrain.crossings()):
        if not ford:
            out.append(bridge("Bridge_%d" % i, x, z, road, stream, terrain, look))
    return out


# ---- Tanks ---------------------------------------------------------------------------------------

def waypoints(name, route, terrain):
    # On the ground: a waypoint counts as reached by its distance in all three axes.
    return {"name": name, "children": [{"name": "WayPoint_%d" % i, "position": r2([x, terrain.height(x, z), z])}
                                       for i, (x, z) in enumerate(route)]}


def ai_settings(t, side, owner_path, pack_path):
    """The identity and AI settings of an AI tank, as its tank identity or the event that spawns it
    hands them down: a patrol over its route, a guard that holds its place and turns to face what it
    sees, or a follower that keeps near its leader and fights what comes close."""
    ident = {"Tank_ID": 0, "Relationship": SIDES[side], "ReSpawn_Times": t.get("respawns", 0),
             "Visibility_Radius": t.get("visibility", 150), "OpenFire_Distance": t.get("open_fire", 140),
             "Lost_Count": t.get("lost_count", 20), "No_Attack": t.get("no_attack", False), "Face_Enemy": True}
    if "attack" in t:
        ident["Attack_Multiplier"] = t["attack"]
    behaviour = t.get("behaviour", "guard")
    if behaviour == "patrol":
        ident.update({"WayPoint_Pack": pack_path, "Patrol_Type": 0, "Approach_Distance": t.get("approach", 60)})
    elif behaviour == "follow":
        ident.update({"Follow_Target": tank_path(t.get("follow", "Player"), owner_path),
                      "Approach_Distance": t.get("approach", 60)})
    else:
        ident["Approach_Distance"] = t.get("approach", "inf")
    return ident


def placed_tank(t, side, terrain, owner_path):
    x, z = t["at"]
    ident = ai_settings(t, side, owner_path, "%s/%s_Route" % (owner_path, t["name"]))
    return {"name": t["name"], "template": "templates/tanks/%s_AI" % t["tank"],
            "position": r2([x, terrain.height(x, z), z]), "rotation": [0, t.get("yaw", 180 if side == "hostile" else 0), 0],
            "components": [{"type": "MinimapMarker", "Target": "./MainBody", "Color": SIDE_COLOURS[side]}],
            "overrides": {"": {"Tank_ID_Control_CS": ident}, "MainBody/AI": {"AI_CS": {"WayPoint_Radius": 8}}}}


STATE_TEXT = "HUD/Battle/AI_States/State_%d"  # the battle's enemy list, written by make_shell_scenes.py
STATE_SLOTS = 5
SIDE_COLOURS = {"hostile": HOSTILE_RED, "friendly": [0.35, 0.75, 1.0, 1]}


def named_in_list(settings, slot, name):
    """The first hostiles of a level or wave, placed or spawned, show their state in the enemy list."""
    if slot < STATE_SLOTS:
        settings.update({"AI_State_Text": STATE_TEXT % (slot + 1), "Tank_Name": name.replace("_", " ")})
    return slot + 1


def kept_wrecks(group):
    """The tanks that a trigger needing some of its listed tanks counts: a removed wreck no longer
    counts as destroyed, so theirs stay on the field."""
    return {n for e in group.get("events", []) if "need" in e["trigger"] for n in e["trigger"].get("destroyed", [])}


def tanks(group, terrain, owner_path):
    out, slot = [], 0
    for key, side in (("hostiles", "hostile"), ("allies", "friendly")):
        for t in group.get(key, []):
            if t.get("behaviour") == "patrol":
                out.append(waypoints(t["name"] + "_Route", t["route"], terrain))
            tank = placed_tank(t, side, terrain, owner_path)
            if t["name"] in kept_wrecks(group):
                tank["overrides"][""]["Tank_ID_Control_CS"]["Remove_Time"] = "inf"
            if side == "hostile":
                slot = named_in_list(tank["overrides"][""]["Tank_ID_Control_CS"], slot, t["name"])
            out.append(tank)
    return out, slot


MESSAGE_TEXT = "HUD/Battle/Message"  # the battle's message line (UI_Text_Control_CS), written by make_shell_scenes.py
# The guns behind an artillery action: heavy high-explosive shells dropped from high above the target.
BATTERY = {"Height": 60, "Mass": 20, "Delete_Time": 8, "Explosion_Force": 300000, "Explosion_Radius": 7,
           "Explosion_Object": "templates/effects/Explosion"}


def tank_path(name, owner_path):
    return "Player" if name == "Player" else "%s/%s" % (owner_path, name)


LIFT = 1.0  # m: a tank spawned right on a slope sinks into it and never drives off


def on_ground(name, at, terrain, lift=0.0, **extra):
    x, z = at
    return dict({"name": name, "position": r2([x, terrain.height(x, z) + lift, z])}, **extra)


def events(group, owner_path, terrain, slot=0):
    """The event objects of a level or wave: each description becomes one Event_Controller_CS, with a
    trigger volume, a waypoint pack, a battery or a target of its own where its trigger or action
    needs one. Chains name events by their description names; a spawned tank is known by its event's
    name, since that event's object becomes the tank's topmost object."""
    out = []
    for e in group.get("events", []):
        trig, act = e["trigger"], e["action"]
        c = {"type": "Event_Controller_CS"}
        node = {"name": e["name"], "components": [c]}
        if "timer" in trig:
            c.update({"Trigger_Type": 0, "Trigger_Time": trig["timer"]})
        elif "destroyed" in trig:
            listed = [tank_path(n, owner_path) for n in trig["destroyed"]]
            c.update({"Trigger_Type": 1, "Trigger_Num": len(listed), "Trigger_Tanks": listed,
                      "Operator_Type": 1 if trig.get("operator") == "or" else 0})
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
                listed = [tank_path(n, owner_path) for n in trig["tanks"]]
                c.update({"Trigger_Num": len(listed), "Trigger_Tanks": listed,
                          "Operator_Type": 1 if trig.get("operator") == "or" else 0})
        if "need" in trig:
            c.update({"All_Trigger_Flag": False, "Necessary_Num": trig["need"]})
        if "message" in act:
            c.update({"Event_Type": 1, "Event_Text": MESSAGE_TEXT, "Event_Message": act["message"],
                      "Event_Message_Color": act.get("color", [1, 1, 1, 1]), "Event_Message_Time": act.get("time", 3)})
        elif "spawn" in act:
            sp = act["spawn"]
            side = sp.get("side", "hostile")
            if sp.get("behaviour") == "patrol":
                out.append(waypoints(e["name"] + "_Route", sp["route"], terrain))
            settings = ai_settings(sp, side, owner_path, "%s/%s_Route" % (owner_path, e["name"]))
            if e["name"] in kept_wrecks(group):
                settings["Remove_Time"] = "inf"
            if side == "hostile":
                slot = named_in_list(settings, slot, e["name"])
            c.update(dict({"Event_Type": 0, "Prefab_Object": "templates/tanks/%s_AI" % sp["tank"],
                           "OverWrite_Flag": True}, **settings))
            # Where the tank appears, on the ground, facing its way.
            node.update(on_ground(e["name"], sp["at"], terrain, lift=LIFT,
                                  rotation=[0, sp.get("yaw", 180 if side == "hostile" else 0), 0]))
        elif "ai_settings" in act:
            a = act["ai_settings"]
            listed = [tank_path(n, owner_path) for n in act.get("targets", [])]
            c.update({"Event_Type": 2, "Trigger_Itself_Flag": not listed, "Target_Num": len(listed),
                      "Target_Tanks": listed, "New_Visibility_Radius": a.get("visibility", 512),
                      "New_Approach_Distance": a.get("approach", 256), "New_OpenFire_Distance": a.get("open_fire", 512),
                      "New_Lost_Count": a.get("lost_count", 20), "New_No_Attack": a.get("no_attack", False),
                      "New_Face_Enemy": a.get("face_enemy", True), "New_Patrol_Type": PATROLS[a.get("patrol", "ordered")]})
            if "follow" in a:
                c["New_Follow_Target"] = tank_path(a["follow"], owner_path)
            if "route" in a:
                out.append(waypoints(e["name"] + "_Route", a["route"], terrain))
                c["New_WayPoint_Pack"] = "%s/%s_Route" % (owner_path, e["name"])
            if "respawns" in a:
                c.update({"Renew_ReSpawn_Times_Flag": True, "New_ReSpawn_Times": a["respawns"]})
        elif "remove" in act:
            listed = [tank_path(n, owner_path) for n in act["remove"]]
            c.update({"Event_Type": 3, "Trigger_Itself_Flag": not listed, "Target_Num": len(listed),
                      "Target_Tanks": listed})
        elif "artillery" in act:
            art = act["artillery"]
            lo, hi = art.get("interval", [0.6, 1.2])
            # The battery stands apart from its event: the event goes when it fires, the barrage lasts.
            out.append({"name": e["name"] + "_Battery", "components": [dict(
                {"type": "Artillery_Fire_CS", "Interval_Min": lo, "Interval_Max": hi, "Radius": art.get("radius", 10)},
                **BATTERY)]})
            if isinstance(art["target"], str):
                target = tank_path(art["target"], owner_path)
            else:
                out.append(on_ground(e["name"] + "_Target", art["target"], terrain))
                target = "%s/%s_Target" % (owner_path, e["name"])
            c.update({"Event_Type": 4, "Artillery_Script": "%s/%s_Battery" % (owner_path, e["name"]),
                      "Artillery_Target": target, "Artillery_Num": art["shells"]})
        else:
            c["Event_Type"] = 10
        removes = ["%s/%s" % (owner_path, n) for n in e.get("removes", [])]
        enables = ["%s/%s" % (owner_path, n) for n in e.get("enables", [])]
        c.update({"Useless_Event_Num": len(removes), "Useless_Events": removes,
                  "Disabled_Event_Num": len(enables), "Disabled_Events": enables})
        if e.get("disabled"):
            c["enabled"] = False
        if e.get("tag"):
            node["tag"] = e["tag"]
        out.append(node)
    return out


# ---- Set-ups -------------------------------------------------------------------------------------

def setup_children(desc, owner_path, map_name=None):
    """The children of a level's set-up (or the endless set-up): the start first, then the ground,
    the props, the player's route, the tanks and the events. `map_name` names the ground map the
    set-up's terrain wears (none: the setting's ground alone)."""
    look = SETTINGS[desc.get("setting", "woodland")]
    terrain = Terrain(desc.get("terrain", {}), desc.get("roads", []))
    if terrain.height(*WAITING_PLACE) > 0.05:
        raise LevelError("%s: terrain: the player's tank waits on level ground at %r before it is placed at "
                         "the start; keep hills away from there" % (owner_path, WAITING_PLACE))
    sx, sz = desc["start"]
    kids = [{"name": "Start", "position": r2([sx, terrain.height(sx, sz), sz])}]
    splat = ground_map(desc, terrain, look, map_name) if map_name else None
    kids.append({"name": "Ground", "children": terrain.objects(look, splat)})
    kids.append({"name": "Props", "children": props(desc, terrain, look)})
    if desc.get("player_route"):
        kids.append(waypoints("Player_Route", desc["player_route"], terrain))
    if "waves" in desc:
        for w, wave in enumerate(desc["waves"]):
            wave_path = "%s/Wave_%d" % (owner_path, w + 1)
            placed, slot = tanks(wave, terrain, wave_path)
            kids.append({"name": "Wave_%d" % (w + 1), "active": w == 0,
                         "children": placed + events(wave, wave_path, terrain, slot)})
    else:
        placed, slot = tanks(desc, terrain, owner_path)
        kids += placed + events(desc, owner_path, terrain, slot)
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
            kids = setup_children(desc, owner, "level_%02d" % n)
        else:
            kids = setup_children({"start": [0, -20], "terrain": {"samples": 2}}, owner)
        out.append({"name": "Level_%d" % n, "active": False, "children": kids})
    return out


def endless_waves(desc, where):
    if len(desc.get("waves", [])) != 5:
        raise LevelError("%s: waves: the endless mode has five waves, not %d" % (where, len(desc.get("waves", []))))


def endless():
    desc = load(os.path.join(LEVELS, "endless.json"))
    endless_waves(desc, "tools/levels/endless.json")
    return {"name": "EndLess", "active": False, "children": setup_children(desc, "EndLess", "endless")}


def check_files(paths):
    """Checks descriptions and builds their set-ups without writing anything: a level against its
    objective line, a file with waves as the endless set-up."""
    for path in paths:
        desc = load(path)
        if "waves" not in desc:
            n = desc.get("level")
            if n not in OBJECTIVES:
                raise LevelError("%s: level: a level from 1 to 10, got %r" % (os.path.relpath(path, ROOT), n))
            load(path, OBJECTIVES[n])
            setup_children(desc, "Levels/Level_%d" % n)
        else:
            endless_waves(desc, os.path.relpath(path, ROOT))
            setup_children(desc, "EndLess")
        print("ok", os.path.relpath(path, ROOT))
    return 0


def main(argv):
    if argv[:1] == ["--check"]:
        return check_files(argv[1:])
    import make_shell_scenes
    return make_shell_scenes.main(argv)


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    try:
        sys.exit(main(sys.argv[1:]))
    except LevelError as e:
        print("error:", e, file=sys.stderr)
        sys.exit(1)
