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
                   "behaviour": "patrol", "route": [[x, z], ...],
                   "visibility": 150, "approach": 60, "open_fire": 140,
                   "attack": 1.0}],                  # optional: the hit energy of its shells, x1 by default
     "allies": [{"name": "Ally_1", "tank": "Light_Tank", "at": [x, z], "yaw": 0, "behaviour": "follow"}],
     "waves": [{"hostiles": [...], "allies": [...], "events": [...]}, ...],   # endless.json only
     "events": [{"name": "Victory", "tag": "success",
                 "trigger": {"destroyed": ["Enemy_1"], "operator": "and"},
                 "action": {"message": "Target destroyed.", "color": [1, 0.8, 0.3, 1], "time": 3},
                 "removes": ["..."], "enables": ["..."], "disabled": false}]}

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
BEHAVIOURS = {"patrol", "guard", "follow"}
SIDES = {"hostile": 1, "friendly": 0}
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
SPAWN_FIELDS = {"side", "tank", "at", "yaw", "behaviour", "route", "follow", "respawns", "no_attack"} | set(TANK_NUMBERS)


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
            kids = setup_children(desc, owner)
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
    return {"name": "EndLess", "active": False, "children": setup_children(desc, "EndLess")}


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
