#!/usr/bin/env python3
"""Writes the vehicle templates under content/templates/tanks/ and the "Test Field" scene.

The running gear of a tracked tank is many near-identical objects (an arm and a road wheel per
station and side, a sprocket and an idler per side); writing them by hand invites mistakes, so they
are generated from the few numbers below. The output is committed; run this again after changing a
number:

    python3 tools/make_test_field.py     # writes content/templates/tanks/*.json, content/scenes/test_field.json

Frames. Hull coordinates are X right, Y up, Z forward. The running gear hangs under a group object
rolled 90 degrees, so that in the group's frame x is up, y points to the left and z forward: the
wheels' own y axis is their axle, a left wheel sits at positive y with no roll and a right wheel at
negative y rolled 180 degrees (the drive wheels and stabilisers tell the sides apart that way).
"""

import json
import math
import os
import sys

import battle_widgets as battle
from template_parts import DARK_OLIVE, RUBBER, STEEL, mesh, r
import make_models as models
import make_running_gear as running_gear

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "content", "templates", "tanks")

OLIVE = [0.33, 0.37, 0.22, 1]
SAND = [0.62, 0.55, 0.38, 1]


def group_pos(x, y, z):
    """Hull coordinates to the running-gear group's (x up, y left, z forward)."""
    return r([y, -x, z])


def box_collider(size, center=None):
    c = {"type": "BoxCollider", "Size": r(size)}
    if center is not None:
        c["Center"] = r(center)
    return c


def wheel_visual(radius, width, hub_color=STEEL):
    # A cylinder along the wheel's y axis (its axle), with a hub cap so that the spin shows.
    return [
        mesh("cylinder", [2 * radius, width, 2 * radius], RUBBER, center=[0, 0, 0]),
        mesh("box", [radius * 1.2, width + 0.02, radius * 0.25], hub_color),
    ]


def damage_piece(piece_type, durability, sub_durability=None, **fields):
    """The piece's damage component: a hit at or above durability breaks it for good."""
    d = {"type": "Damage_Control_CS", "Type": piece_type, "Durability": durability,
         "Sub_Durability": durability if sub_durability is None else sub_durability}
    d.update(fields)
    return d


def armour_piece(name, position, size, durability, rotation=None):
    """An extra collider below the part it protects, which hands a penetration on to it."""
    piece = {"name": name, "position": position,
             "components": [box_collider(size), damage_piece(1, durability)]}
    if rotation:
        piece["rotation"] = rotation
    return piece


def glacis_plate():
    """The drawn lower front plate. The armour piece keeps the full plate; the drawn one is a little
    narrower than the lower hull, so that their side faces do not lie in one plane and flicker."""
    return {"name": "Glacis", "position": [0, 0.05, 2.45], "rotation": [-35, 0, 0],
            "components": [mesh("box", [1.46, 0.5, 0.7], OLIVE, texture="textures/camo_green.png")]}


def side_name(left):
    return "L" if left else "R"


def wheel_body(name, x, y, z, left, radius, mass, material, joint_to, drive_flag, drive, extra=None):
    """A wheel: its own rigid body, a sphere, a hinge about its axle, the drive and the stabiliser."""
    comps = [
        {"type": "Rigidbody", "Mass": mass, "Angular_Drag": 0, "Max_Angular_Velocity": 45},
        {"type": "SphereCollider", "Radius": radius, "Material": material},
        {"type": "HingeJoint", "Connected_Body": joint_to, "Axis": [0, 1, 0]},
    ]
    comps += drive(left, drive_flag, radius)
    if extra:
        comps += extra
    return {
        "name": name,
        "layer": 9,
        "position": group_pos(x, y, z),
        "rotation": [0, 0, 0 if left else 180],
        "components": comps,
    }


# ---- Drive components ----------------------------------------------------------------------------

def real_wheel_drive(left, drive_flag, radius):
    return [{"type": "Drive_Wheel_CS", "Drive_Flag": drive_flag, "Radius": radius}]


def real_body_drive(fields):
    return [dict({"type": "Drive_Control_CS"}, **fields)]


# ---- Tracked tank --------------------------------------------------------------------------------

TANK = {
    "name": "Light_Tank",
    "hull_mass": 2000,
    "hull_height": 0.9,          # MainBody above the template root at spawn (ground at 0).
    "gauge": 1.05,               # Wheel centre line from the hull's centre, each side.
    "stations": 5,               # Road wheels per side.
    "spacing": 0.8,
    "wheel_radius": 0.3,
    "wheel_width": 0.34,
    "wheel_mass": 50,
    "wheel_y": -0.55,            # Road wheel centres at rest length of the springs.
    "arm_length_z": 0.35,        # Pivot ahead of the wheel (trailing arms).
    "arm_rise": 0.25,            # Pivot above the wheel.
    "arm_mass": 30,
    "arm_box": 0.6,              # Edge of the arm's inertia box. [m]
    "arm_spring": 9000,          # N·m/rad
    "arm_damper": 700,
    "sprocket": {"z": -2.2, "y": -0.33, "radius": 0.3, "mass": 50},
    "idler": {"z": 2.2, "y": -0.33, "radius": 0.28, "mass": 50},
    "body_durability": 150000,   # Energy that penetrates the hull and destroys the tank.
    "wheel_durability": 55000,   # Energy that knocks a wheel loose.
    "turret_durability": 130000,
    "turret_sub_durability": 110000,
    "cannon_durability": 150000,
    "cannon_sub_durability": 100000,
    "barrel_sub_durability": 100000,
    "drive": {
        "Torque": 600,
        "Max_Speed": 10,
        "Turn_Brake_Drag": 100,
        "MaxAngVelocity_Limit": 45,
        "ParkingBrake_Velocity": 0.5,
        "ParkingBrake_Lag": 0.5,
        "Fix_Useless_Rotaion": True,
    },
}

# The same hull with a twin gun whose barrels fire in turn, and with a machine-gun cupola riding on the
# turret.
TWIN = dict(TANK, name="Twin_Gun_Tank", twin_gun=True)
COMMAND = dict(TANK, name="Command_Tank", child_turret=True, child_turret_durability=60000)


def shell_generator():
    """The gun's shells: armour-piercing and high-explosive, with their effects."""
    return {"type": "Bullet_Generator_CS",
            "Bullet_Mesh": "box", "Bullet_Scale": [0.12, 0.12, 0.45], "Bullet_Force": 350,
            "MuzzleFire_Object": "templates/effects/Muzzle_Fire", "Impact_Object": "templates/effects/Impact",
            "Ricochet_Object": "templates/effects/Ricochet", "Trail_Flag": True, "Trail_Time": 0.15,
            "Bullet_Mesh_HE": "sphere", "Bullet_Scale_HE": [0.18, 0.18, 0.18], "Bullet_Force_HE": 200,
            "MuzzleFire_Object_HE": "templates/effects/Muzzle_Fire", "Explosion_Object": "templates/effects/Explosion",
            "Trail_Flag_HE": True, "Trail_Time_HE": 0.15}


def trouble_piece(piece_type, durability, sub_durability, **fields):
    return damage_piece(piece_type, durability, sub_durability, Trouble_Time=20,
                        Trouble_Effect_Object="templates/effects/Trouble_Smoke", **fields)


def gun_parts(t, suffix="", x=0.0, barrel_type=0, fire=True, fire_fields=None, barrel_length=2.6,
              barrel_width=0.16, mantlet=(0.6, 0.4, 0.3), generator=None, sight=None):
    """One cannon base with its barrel base beside it, as the model delivers them. A cannon base without
    `fire` only elevates; the firing component of a neighbour fires its barrel (Karl_Flag)."""
    cannon = [{"type": "Cannon_Base_CS"},
              {"type": "Cannon_Vertical_CS", "Max_Elevation": 15, "Max_Depression": 8, "Speed_Mag": 10}]
    if fire:
        cannon.append(dict({"type": "Cannon_Fire_CS"}, **(fire_fields or {})))
    pos = [x, 0.02, 1.1]
    return [
        {"name": "Cannon_Base" + suffix, "position": pos, "components": cannon,
         "children": [
             {"name": "Mantlet", "position": [0, -0.02, 0],
              "components": [mesh("box", list(mantlet), DARK_OLIVE), box_collider(list(mantlet)),
                             trouble_piece(3, t["cannon_durability"], t["cannon_sub_durability"])]},
         ] + ([gun_camera(sight)] if sight else [])},
        {"name": "Barrel_Base" + suffix, "position": pos,
         "components": [{"type": "Barrel_Base_CS", "Barrel_Type": barrel_type}],
         "children": [
             # The barrel lies along its own z, so that the recoil brake slides it straight back.
             {"name": "Barrel", "position": [0, 0, barrel_length / 2],
              "components": [mesh("box", [barrel_width, barrel_width, barrel_length], DARK_OLIVE),
                             box_collider([barrel_width, barrel_width, barrel_length]),
                             {"type": "Recoil_Brake_CS"},
                             # A barrel cannot be penetrated, only troubled.
                             trouble_piece(4, "inf", t["barrel_sub_durability"])],
              "children": [
                  {"name": "Muzzle", "position": [0, 0, barrel_length / 2],
                   "components": [generator or shell_generator()]},
              ]},
         ]},
    ]


def turret_base(t, size, hatch=True, traverse=None, chase_camera=True):
    children = [
        # The turret's shell is its damage piece, a child of the turret base.
        {"name": "Turret_Armour",
         "components": [box_collider(size),
                        damage_piece(2, t["turret_durability"], t["turret_sub_durability"],
                                     Trouble_Time=20, Mass=200, Coming_Off=True,
                                     Trouble_Effect_Object="templates/effects/Trouble_Smoke",
                                     Damage_Effect_Object="templates/effects/Turret_Fire")]},
    ]
    if hatch:
        children.append({"name": "Hatch", "position": [0.35, size[1] / 2 + 0.05, -0.3],
                         "components": [mesh("cylinder", [0.5, 0.1, 0.5], DARK_OLIVE)]})
    if chase_camera:
        children.append(look_at_point([0, 0.65, -0.3], 11))
    return {"name": "Turret_Base",
            "components": [mesh("box", size, OLIVE, texture="textures/camo_green.png"),
                           {"type": "Turret_Base_CS"},
                           dict({"type": "Turret_Horizontal_CS", "Speed_Mag": 30}, **(traverse or {}))],
            "children": children}


def turret_assembly(t):
    """The main turret: one gun, or two side by side whose barrels fire in turn."""
    size = [1.6, 0.55, 2.0]
    if t.get("twin_gun"):
        # The left gun's firing component fires the whole turret's barrels (Karl_Flag); types 1 and 2
        # make them take turns, so the reload is half the single gun's.
        parts = (gun_parts(t, "_1", -0.28, barrel_type=1, fire_fields={"Karl_Flag": True, "Reload_Time": 1.0},
                           mantlet=(0.35, 0.35, 0.3), barrel_width=0.13, barrel_length=2.3, sight=[0.28, 0.45, 0.2])
                 + gun_parts(t, "_2", 0.28, barrel_type=2, fire=False, mantlet=(0.35, 0.35, 0.3),
                             barrel_width=0.13, barrel_length=2.3))
    else:
        parts = gun_parts(t, sight=[0.32, 0.45, 0.2])
    return {"name": "Turret", "position": [0, 0.92, -0.25],
            "components": [{"type": "Turret_Finishing_CS"}],
            "children": [turret_base(t, size)] + parts}


def child_turret_assembly(t):
    """A small machine-gun cupola riding on the main turret; it turns with it and aims on its own."""
    small = {"Bullet_Mesh": "box", "Bullet_Scale": [0.05, 0.05, 0.15], "Bullet_Mass": 0.2, "Bullet_Force": 600,
             "Bullet_Mesh_HE": "sphere", "Bullet_Scale_HE": [0.08, 0.08, 0.08], "Bullet_Mass_HE": 0.3,
             "Bullet_Force_HE": 400, "Explosion_Force": 20000, "Explosion_Radius": 3}
    generator = dict(shell_generator(), **small)
    parts = gun_parts(t, "", 0.0, fire_fields={"Reload_Time": 0.25, "Recoil_Force": 100}, barrel_length=0.9,
                      barrel_width=0.06, mantlet=(0.2, 0.2, 0.15), generator=generator)
    for p in parts:
        p["position"] = [0, 0.05, 0.35]
    base = turret_base(dict(t, turret_durability=t["child_turret_durability"],
                            turret_sub_durability=t["child_turret_durability"]),
                       [0.55, 0.3, 0.6], hatch=False, chase_camera=False,
                       # The main turret places the aim marker; both aim at the same point.
                       traverse={"Speed_Mag": 60, "Aim_Marker_Name": ""})
    return {"name": "Child_Turret", "position": [-0.35, 0.92 + 0.275 + 0.15, -0.55],
            "components": [{"type": "Turret_Finishing_CS", "Child_Flag": True, "Parent_Transform": "../Turret"}],
            "children": [base] + parts}


def look_at_point(position, distance, pitch=12, offset=(0, 0.8, 0)):
    """The chase camera's pivot with the camera as its child, for below a turret. The pivot stands
    yawed 90 degrees, its first-person pose, so the camera on its +X axis sits behind the turret and
    looks forward along -X; `pitch` raises the orbit. In first-person view the camera sits on the
    pivot's design `position`."""
    return {"name": "Look_At_Point", "position": position, "rotation": [0, 90, pitch],
            "components": [{"type": "Look_At_Point_CS", "Offset_X": offset[0], "Offset_Y": offset[1],
                            "Offset_Z": offset[2]}],
            "children": [{"name": "Chase_Camera", "position": [distance, 0, 0],
                          "components": [{"type": "Camera", "Far_Clip": 1000}, {"type": "AudioListener"},
                                         {"type": "Camera_Distance_CS", "TPV_FOV": 40, "FPV_FOV": 50,
                                          "Max_Distance": 30}]}]}


def gun_camera(position):
    """The gun sight, for below a gun: it elevates with the gun and looks along it."""
    return {"name": "Gun_Camera", "position": position,
            "components": [{"type": "Camera"}, {"type": "AudioListener"}, {"type": "Gun_Camera_CS"}]}


def vehicle_template(numbers, body_components, hull_children):
    """A vehicle's template: its identity on the root (three respawns from its own file; the battle's
    position marker, "Pos_Marker", by default) and the main body on the hull layer."""
    return {"template": {
        "name": numbers["name"],
        "components": [{"type": "Tank_ID_Control_CS", "Input_Type": 0,
                        "ReSpawn_Flag": True, "ReSpawn_Times": 3,
                        "Prefab_Path": "templates/tanks/" + numbers["name"]}],
        "children": [{"name": "MainBody", "layer": 11, "position": [0, numbers["hull_height"], 0],
                      "components": body_components, "children": hull_children}],
    }}


def tank_template(t, wheel_drive, body_drive):
    g = t["gauge"]
    material = "../../Materials"
    gear = []
    for left in (True, False):
        s = side_name(left)
        x = -g if left else g
        for i in range(t["stations"]):
            z = (i - (t["stations"] - 1) / 2) * t["spacing"]
            pivot = [x, t["wheel_y"] + t["arm_rise"], z + t["arm_length_z"]]
            arm_vec = [0, -t["arm_rise"], -t["arm_length_z"]]  # pivot to wheel, hull frame
            arm_len = math.hypot(arm_vec[1], arm_vec[2])
            arm_name = "Arm_%s_%d" % (s, i)
            gear.append({
                "name": arm_name,
                "layer": 10,
                "position": group_pos(*pivot),
                "components": [
                    {"type": "Rigidbody", "Mass": t["arm_mass"], "Angular_Drag": 0, "Max_Angular_Velocity": 45},
                    # Collides with nothing (layer 10); it only gives the arm its inertia, which must be
                    # large enough for the backend to keep the spring as stiff as asked.
                    box_collider([t["arm_box"]] * 3, center=group_pos(*[v / 2 for v in arm_vec])),
                    {"type": "HingeJoint", "Connected_Body": "../..", "Axis": [0, 1, 0],
                     "Use_Spring": True, "Spring": t["arm_spring"], "Damper": t["arm_damper"],
                     "Use_Limits": True, "Min_Angle": -25, "Max_Angle": 25},
                    mesh("box", [0.1, 0.1, arm_len], STEEL, center=group_pos(*[v / 2 for v in arm_vec])),
                ],
            })
            w = wheel_body("RoadWheel_%s_%d" % (s, i), x, t["wheel_y"], z, left, t["wheel_radius"],
                           t["wheel_mass"], material, "../" + arm_name, True, wheel_drive,
                           extra=[{"type": "Stabilizer_CS"}, damage_piece(8, t["wheel_durability"])]
                           + wheel_visual(t["wheel_radius"], t["wheel_width"]))
            gear.append(w)
        for key, name, driven in (("sprocket", "Sprocket", True), ("idler", "Idler", False)):
            p = t[key]
            gear.append(wheel_body("%s_%s" % (name, s), x, p["y"], p["z"], left, p["radius"], p["mass"],
                                   material, "../..", driven, wheel_drive,
                                   extra=[{"type": "Stabilizer_CS"}, damage_piece(8, t["wheel_durability"])]
                                   + wheel_visual(p["radius"], 0.3, DARK_OLIVE)))

    track_len = t["idler"]["z"] - t["sprocket"]["z"]
    hull_children = [
        {"name": "Materials", "components": [
            {"type": "PhysicMaterial", "Dynamic_Friction": 1.0, "Static_Friction": 1.0, "Friction_Combine": 3}]},
        {"name": "Hull_Upper", "position": [0, 0.45, 0.0],
         "components": [mesh("box", [2.5, 0.4, 4.9], OLIVE, texture="textures/camo_green.png",
                             texture_scale=[2, 2])]},
        # The sloped front plate: an armour piece that hands a penetration on to the hull.
        armour_piece("Glacis_Armour", [0, 0.05, 2.45], [1.5, 0.5, 0.7], t["body_durability"], rotation=[-35, 0, 0]),
        glacis_plate(),
        # The turret parts stand side by side, as a model delivers them; the assembly stacks them into
        # turret base, cannon base and barrel base when the tank starts.
        turret_assembly(t),
    ]
    if t.get("child_turret"):
        hull_children.append(child_turret_assembly(t))
    for left in (True, False):
        x = -g if left else g
        # The track is drawn only as its top run over the wheels; the physical contact is the wheels'.
        hull_children.append({
            "name": "Track_Top_%s" % side_name(left),
            "position": [x, -0.2, (t["idler"]["z"] + t["sprocket"]["z"]) / 2],
            "components": [mesh("box", [0.42, 0.06, track_len], [0.5, 0.5, 0.5, 1], texture="textures/track.png",
                                texture_scale=[1, 8])]})
    hull_children.append({"name": "RunningGear", "rotation": [0, 0, 90], "children": gear})
    running_gear.add_running_gear(t, hull_children, gear)

    body_components = [
        {"type": "Rigidbody", "Mass": t["hull_mass"], "Drag": 0.05, "Angular_Drag": 0.5},
        box_collider([1.5, 0.6, 5.0], center=[0, -0.05, 0]),
        # The upper hull's plates are the body's own, so that a hit on them is a hit on the hull.
        box_collider([2.5, 0.4, 4.9], center=[0, 0.45, 0]),
        mesh("box", [1.5, 0.6, 5.0], DARK_OLIVE, center=[0, -0.05, 0]),
        # Enemy AI aims its sight at the turret ring (the default 1.5 m would pass over the turret roof).
        {"type": "MainBody_Setting_CS", "Body_Mass": t["hull_mass"], "SIC": 8, "AI_Upper_Offset": 0.9},
        # The turret, cannon and barrel pieces join once the turret is assembled from its bases.
        damage_piece(5, t["body_durability"], Turret_Number=1),
    ] + body_drive(t["drive"])
    return vehicle_template(t, body_components, hull_children)


# ---- Wheeled vehicle -----------------------------------------------------------------------------

CAR = {
    "name": "Armoured_Car",
    "hull_mass": 1500,
    "hull_height": 0.95,
    "body_durability": 90000,    # Thin armour: a square hit of the light tank's AP shell goes through.
    "track": 1.05,
    "axle_z": 1.35,
    "wheel_radius": 0.45,
    "wheel_mass": 60,
    "wheel_y": -0.4,
    "arm_rise": 0.0,
    "arm_length_z": 0.45,
    "arm_mass": 30,
    "arm_box": 0.6,
    "arm_spring": 9000,
    "arm_damper": 700,
    "steer_mass": 30,
    "steer_box": 0.8,
    "steer_spring": 20000,
    "steer_damper": 1500,
    "drive": {
        "Torque": 1200,
        "Max_Speed": 14,
        "Turn_Brake_Drag": 10,
        "MaxAngVelocity_Limit": 45,
        "ParkingBrake_Velocity": 0.5,
        "ParkingBrake_Lag": 0.5,
    },
}


def car_template(c, wheel_drive, body_drive):
    material = "../../Materials"
    gear = []
    for front in (True, False):
        for left in (True, False):
            s = ("F" if front else "B") + side_name(left)
            x = -c["track"] if left else c["track"]
            z = c["axle_z"] if front else -c["axle_z"]
            # Trailing arms on springs carry every wheel; the front ones carry a steering pivot.
            arm_name = "Arm_" + s
            pivot = [x, c["wheel_y"] + c["arm_rise"], z + c["arm_length_z"]]
            arm_vec = [0, -c["arm_rise"], -c["arm_length_z"]]
            gear.append({
                "name": arm_name, "layer": 10, "position": group_pos(*pivot),
                "components": [
                    {"type": "Rigidbody", "Mass": c["arm_mass"], "Angular_Drag": 0, "Max_Angular_Velocity": 45},
                    box_collider([c["arm_box"]] * 3, center=group_pos(*[v / 2 for v in arm_vec])),
                    {"type": "HingeJoint", "Connected_Body": "../..", "Axis": [0, 1, 0],
                     "Use_Spring": True, "Spring": c["arm_spring"], "Damper": c["arm_damper"],
                     "Use_Limits": True, "Min_Angle": -20, "Max_Angle": 20},
                ],
            })
            wheel_extra = [{"type": "Stabilizer_CS"}] + wheel_visual(c["wheel_radius"], 0.36)
            if front:
                # The steering pivot turns about the hull's up axis (the group's x) on a spring whose
                # target is the steering angle; the wheel hangs below it, slightly outboard.
                wheel = wheel_body("Wheel_" + s, 0, 0, 0, left, c["wheel_radius"], c["wheel_mass"],
                                   "../" + material, "..", True, wheel_drive, extra=wheel_extra)
                wheel["position"] = [0, 0.08 if left else -0.08, 0]
                gear.append({
                    "name": "Steer_" + s, "layer": 10, "position": group_pos(x, c["wheel_y"], z),
                    "components": [
                        {"type": "Rigidbody", "Mass": c["steer_mass"], "Angular_Drag": 0, "Max_Angular_Velocity": 45},
                        box_collider([c["steer_box"]] * 3),
                        {"type": "HingeJoint", "Connected_Body": "../" + arm_name, "Axis": [1, 0, 0],
                         "Use_Spring": True, "Spring": c["steer_spring"], "Damper": c["steer_damper"]},
                        {"type": "Steer_Wheel_CS", "Reverse": 1, "Max_Angle": 30, "Rotation_Speed": 60},
                    ],
                    "children": [wheel],
                })
            else:
                gear.append(wheel_body("Wheel_" + s, x, c["wheel_y"], z, left, c["wheel_radius"], c["wheel_mass"],
                                       material, "../" + arm_name, True, wheel_drive, extra=wheel_extra))

    hull_children = [
        {"name": "Materials", "components": [
            {"type": "PhysicMaterial", "Dynamic_Friction": 1.0, "Static_Friction": 1.0, "Friction_Combine": 3}]},
        armour_piece("Cabin_Armour", [0, 0.55, -0.2], [1.7, 0.6, 2.6], c["body_durability"]),
        {"name": "Cabin", "position": [0, 0.55, -0.2],
         "components": [mesh("box", [1.7, 0.6, 2.6], SAND, texture="textures/camo_desert.png")],
         "children": [
             {"name": "Turret", "position": [0, 0.45, -0.1],
              "components": [mesh("cylinder", [1.1, 0.35, 1.1], SAND, texture="textures/camo_desert.png")],
              "children": [{"name": "Gun", "position": [0, 0.05, 1.1], "rotation": [90, 0, 0],
                            "components": [mesh("cylinder", [0.1, 1.4, 0.1], STEEL)]},
                           look_at_point([0, 0.45, -0.2], 10),
                           gun_camera([0.3, 0.3, 0.7])]},
         ]},
        {"name": "Nose", "position": [0, 0.0, 2.1], "rotation": [-25, 0, 0],
         "components": [mesh("box", [1.6, 0.45, 0.6], SAND, texture="textures/camo_desert.png")]},
        {"name": "RunningGear", "rotation": [0, 0, 90], "children": gear},
    ]
    for front in (True, False):
        hull_children.append({
            "name": "Fenders_" + ("F" if front else "B"),
            "position": [0, 0.22, c["axle_z"] if front else -c["axle_z"]],
            "components": [mesh("box", [2.5, 0.06, 1.1], DARK_OLIVE)]})

    body_components = [
        {"type": "Rigidbody", "Mass": c["hull_mass"], "Drag": 0.05, "Angular_Drag": 0.5},
        box_collider([1.8, 0.5, 4.2], center=[0, 0, 0]),
        mesh("box", [1.8, 0.5, 4.2], SAND, texture="textures/camo_desert.png"),
        {"type": "MainBody_Setting_CS", "Body_Mass": c["hull_mass"], "SIC": 8, "AI_Upper_Offset": 0.8},
        damage_piece(5, c["body_durability"], Turret_Number=0),
    ] + body_drive(c["drive"])
    return vehicle_template(c, body_components, hull_children)



# ---- AI drivers ----------------------------------------------------------------------------------
# Every vehicle has an AI variant: the same template with an AI object below the main body, carrying
# the driver, its path finder, the eye above the turret roof and the hand, a trigger box ahead of the
# nose that holds the tank while something touches it.

AI_PARTS = {
    # eye above the turret roof, hand centre and size ahead of the nose (hull frame)
    "Light_Tank": {"eye": [0, 1.6, 0.3], "hand": [0, 0.0, 3.5], "hand_size": [2.6, 1.0, 1.2]},
    "Armoured_Car": {"eye": [0, 1.6, 0.0], "hand": [0, 0.0, 3.2], "hand_size": [2.4, 1.0, 1.2]},
}


def ai_object(parts):
    return {"name": "AI", "position": [0, 0.5, 0],
            "components": [{"type": "AI_CS"}, {"type": "NavPathFinder"}],
            "children": [
                {"name": "AI_Eye", "position": r([parts["eye"][0], parts["eye"][1] - 0.5, parts["eye"][2]])},
                {"name": "AI_Hand", "layer": 2, "position": r([parts["hand"][0], parts["hand"][1] - 0.5, parts["hand"][2]]),
                 "components": [box_collider(parts["hand_size"]), {"type": "AI_Hand_CS"}]},
            ]}


def ai_variant(data, parts):
    """The template `data` driven by an AI: it respawns from its own AI file."""
    variant = json.loads(json.dumps(data))
    root = variant["template"]
    root["name"] += "_AI"
    ident = root["components"][0]
    ident["Prefab_Path"] = "templates/tanks/" + root["name"]
    body = root["children"][0]
    body["children"].append(ai_object(parts))
    return variant


RIDGE = {"x0": 20, "z0": 170, "size": 100, "n": 21, "height": 9.0}


def patrol_ridge():
    """A dome north-east of the start that hides the hostile patrol's loop until it comes over the top."""
    return hills("Patrol_Ridge", RIDGE["x0"], RIDGE["z0"], RIDGE["size"], RIDGE["n"], RIDGE["height"])


def ridge_height(x, z):
    """The dome's height at a point, as hills() shapes it (between its samples, near enough)."""
    u, v = (x - RIDGE["x0"]) / RIDGE["size"], (z - RIDGE["z0"]) / RIDGE["size"]
    if not (0 <= u <= 1 and 0 <= v <= 1):
        return 0.0
    edge = math.sin(math.pi * u) * math.sin(math.pi * v)
    bumps = 0.6 + 0.4 * math.sin(3 * math.pi * u) * math.cos(2 * math.pi * v)
    return round(RIDGE["height"] * edge * bumps, 2)


def ai_tanks():
    """The computer-driven tanks of the test field. A hostile patrol of three loops over the ridge, far
    enough out that it meets the player only when the player drives up to it; a hostile tank guards
    its place north-west of the start and turns to face whatever it sees; a friendly tank escorts
    tank 1 without picking fights, so that the practice targets stay for the player."""
    pack = {"name": "Patrol_WayPoints", "children": [
        # On the ground: a waypoint counts as reached by its distance in all three axes.
        {"name": "WayPoint_%d" % i, "position": [x, ridge_height(x, z), z]} for i, (x, z) in enumerate(
            [(40, 300), (70, 215), (105, 190), (125, 290)])]}
    patrol = {"WayPoint_Pack": "Patrol_WayPoints", "Patrol_Type": 0, "Visibility_Radius": 150,
              "Approach_Distance": 70, "OpenFire_Distance": 140, "Face_Enemy": True}
    objects = [pack]
    # In a column 20 m apart, so that they keep their distance on the loop instead of jostling for
    # the same waypoint; a wider waypoint radius lets the next one turn before the leader is reached.
    for i in range(3):
        objects.append({"name": "Patrol_%d" % (i + 1), "template": "templates/tanks/Light_Tank_AI",
                        "position": [40, 0, 320 + 20 * i], "rotation": [0, 180, 0],
                        "overrides": {"": {"Tank_ID_Control_CS": dict(patrol, Tank_ID=0, Relationship=1,
                                                                      ReSpawn_Times=0)},
                                      "MainBody/AI": {"AI_CS": {"WayPoint_Radius": 8}}}})
    objects.append({"name": "Guard", "template": "templates/tanks/Twin_Gun_Tank_AI",
                    "position": [-70, 0, 240], "rotation": [0, 160, 0],
                    "overrides": {"": {"Tank_ID_Control_CS": {
                        "Tank_ID": 0, "Relationship": 1, "ReSpawn_Times": 0, "Visibility_Radius": 150,
                        "Approach_Distance": "inf", "OpenFire_Distance": 140, "Face_Enemy": True}}}})
    objects.append({"name": "Escort", "template": "templates/tanks/Light_Tank_AI",
                    "position": [0, 0, -13], "rotation": [0, 0, 0],
                    "overrides": {"": {"Tank_ID_Control_CS": {
                        "Tank_ID": 0, "Relationship": 0, "Follow_Target": "Tank_1", "No_Attack": True}}}})
    return objects


def write_ai_templates(templates):
    for data in templates:
        name = data["template"]["name"]
        parts = AI_PARTS["Armoured_Car" if name == CAR["name"] else "Light_Tank"]
        write(name + "_AI", ai_variant(data, parts))
        write_ai_driver(name, parts)


def write_ai_driver(name, parts):
    """The AI object alone, for autoplay to fit below the main body of a player's tank of this kind:
    a holder at the body's origin whose child sits where the AI variant has it."""
    write(name + "_Driver", {"template": {"name": name + "_Driver", "children": [ai_object(parts)]}},
          os.path.join(ROOT, "content", "templates", "ai"))


# ---- The test field -------------------------------------------------------------------------------

CONCRETE = [0.6, 0.6, 0.58, 1]
CRATE = [0.55, 0.4, 0.22, 1]


def ramp(name, x, z0, angle, length, width, plateau):
    """A slope rising towards +z from ground level at z0, and a level plateau at its top."""
    a = math.radians(angle)
    rise, run = length * math.sin(a), length * math.cos(a)
    thick = 1.0
    normal = [0, math.cos(a), -math.sin(a)]
    top_mid = [x, rise / 2, z0 + run / 2]
    centre = [top_mid[i] - thick / 2 * normal[i] for i in range(3)]
    objs = [{
        "name": name, "position": r(centre), "rotation": [-angle, 0, 0],
        "components": [mesh("box", [width, thick, length], CONCRETE, texture="textures/ground_dirt.png",
                            texture_scale=[2, 4]),
                       box_collider([width, thick, length])]}]
    if plateau:
        objs.append({
            "name": name + "_Top", "position": r([x, rise / 2, z0 + run + plateau / 2]),
            "components": [mesh("box", [width, rise, plateau], CONCRETE, texture="textures/ground_dirt.png"),
                           box_collider([width, rise, plateau])]})
        # A gentler way down on the far side, so that nothing drives off a cliff.
        down = math.radians(12)
        dlen = rise / math.sin(down)
        drun = dlen * math.cos(down)
        dn = [0, math.cos(down), math.sin(down)]
        dmid = [x, rise / 2, z0 + run + plateau + drun / 2]
        objs.append({
            "name": name + "_Down", "position": r([dmid[i] - thick / 2 * dn[i] for i in range(3)]),
            "rotation": [12, 0, 0],
            "components": [mesh("box", [width, thick, dlen], CONCRETE, texture="textures/ground_dirt.png",
                                texture_scale=[2, 4]),
                           box_collider([width, thick, dlen])]})
    return objs


def hills(name, x0, z0, size, n, height):
    """Rolling terrain that meets the flat ground at its edges."""
    heights = []
    for row in range(n):
        for col in range(n):
            u, v = col / (n - 1), row / (n - 1)
            edge = math.sin(math.pi * u) * math.sin(math.pi * v)
            bumps = 0.6 + 0.4 * math.sin(3 * math.pi * u) * math.cos(2 * math.pi * v)
            heights.append(round(height * edge * bumps, 3))
    return {"name": name, "position": [x0, 0, z0], "components": [
        {"type": "TerrainCollider", "Columns": n, "Rows": n, "Size": [size, 1, size], "Heights": heights},
        {"type": "MeshRenderer", "Mesh": "heightfield", "Size": [size, 1, size], "Height_Resolution": n,
         "Heights": heights, "Texture": "textures/ground_dirt.png", "Texture_Scale": [12, 12],
         "Color": [0.8, 0.75, 0.65, 1]}]}


def block(name, pos, size, rot=0, mass=None, color=CONCRETE):
    comps = [mesh("box", size, color), box_collider(size)]
    if mass:
        comps.insert(0, {"type": "Rigidbody", "Mass": mass})
    return {"name": name, "position": r(pos), "rotation": [0, rot, 0], "components": comps}


def hud():
    """The screen layer: the gun sight's reticle, the turret's aim marker, the sight and fire buttons
    and the camera stick, which the mouse tanks drag to swing the chase camera round."""
    def widget(name, rect, *components, children=None):
        node = {"name": name, "components": [dict({"type": "RectTransform"}, **rect)] + list(components)}
        if children:
            node["children"] = children
        return node
    return {"name": "HUD", "components": [{"type": "Canvas"}], "children": [
        # As large as the screen; the gun sight shrinks it onto its inset.
        widget("Reticle", {"Anchor_Min": [0, 0], "Anchor_Max": [1, 1], "Size": [0, 0]},
               {"type": "Image", "Texture": "textures/reticle.png", "Raycast_Target": False, "enabled": False}),
        widget("Aim_Marker", {"Size": [28, 28]},
               {"type": "Image", "Texture": "textures/aim_marker.png", "Raycast_Target": False, "enabled": False}),
        # The sight's mode button of the on-screen controls.
        widget("Sight_Button", {"Anchor_Min": [1, 0], "Anchor_Max": [1, 0], "Pivot": [1, 0],
                                "Anchored_Position": [-16, 16], "Size": [120, 44]},
               {"type": "Panel", "Color": [0.1, 0.12, 0.1, 0.55]}, {"type": "VirtualButton", "Button_Name": "R"},
               children=[widget("Label", {"Anchor_Min": [0, 0], "Anchor_Max": [1, 1], "Size": [0, 0]},
                                {"type": "Text", "Text": "SIGHT", "Font_Size": 18})]),
        widget("Fire_Button", {"Anchor_Min": [1, 0], "Anchor_Max": [1, 0], "Pivot": [1, 0],
                               "Anchored_Position": [-16, 72], "Size": [120, 44]},
               {"type": "Panel", "Color": [0.35, 0.08, 0.06, 0.6]}, {"type": "VirtualButton", "Button_Name": "Fire1"},
               children=[widget("Label", {"Anchor_Min": [0, 0], "Anchor_Max": [1, 1], "Size": [0, 0]},
                                {"type": "Text", "Text": "FIRE", "Font_Size": 18})]),
        widget("Camera_Stick", {"Anchor_Min": [0, 0], "Anchor_Max": [0, 0], "Pivot": [0, 0],
                                "Anchored_Position": [24, 24], "Size": [130, 130]},
               {"type": "Panel", "Color": [0.1, 0.12, 0.1, 0.35]}, {"type": "VirtualStick", "Radius": 60}),
    ]}


def player_guide():
    """The first-run guide and the hit feedback, on the screen layer so that they hide with it: the
    help panel with the current tank's keys (F1 hides it), a marker over the current tank, the text of
    what a shot did near the aim, and the shell type and reload in the top right corner. The guide's
    components size and fill the widgets; the numbers here are their places and colours."""
    dark = [0.04, 0.06, 0.05, 0.62]
    amber = [1, 0.84, 0.42, 1]

    def widget(name, rect, *components, children=None):
        node = {"name": name, "components": [dict({"type": "RectTransform"}, **rect)] + list(components)}
        if children:
            node["children"] = children
        return node

    def top_left(x, y, w=100, h=20):
        return {"Anchor_Min": [0, 1], "Anchor_Max": [0, 1], "Pivot": [0, 1], "Anchored_Position": [x, y],
                "Size": [w, h]}

    def text(content, size, color, alignment=0):
        return {"type": "Text", "Text": content, "Font_Size": size, "Color": color, "Alignment": alignment}

    def panel(color):
        return {"type": "Panel", "Color": color, "Raycast_Target": False}

    guide = "HUD/Guide/"
    return {"name": "Guide", "components": [
        {"type": "Controls_Help_CS", "Help_Panel": guide + "Help_Panel", "Title_Text": guide + "Help_Panel/Title",
         "Keys_Text": guide + "Help_Panel/Keys", "Actions_Text": guide + "Help_Panel/Actions",
         "Hint": guide + "Help_Hint", "Marker": guide + "Tank_Marker", "Marker_Label": guide + "Tank_Marker/Label"},
        {"type": "Shot_Feedback_CS", "Hit_Text": guide + "Hit_Text", "Hit_Shadow": guide + "Hit_Shadow",
         "Aim_Marker": "HUD/Aim_Marker",
         "Gun_Panel": guide + "Gun_Panel", "Shell_Text": guide + "Gun_Panel/Shell",
         "Reload_Text": guide + "Gun_Panel/State", "Reload_Bar": guide + "Gun_Panel/Bar"}],
        "children": [
            widget("Help_Panel", top_left(12, -12, 440, 300), panel(dark), children=[
                widget("Title", top_left(10, -10), text("", 17, [1, 1, 1, 1])),
                widget("Keys", top_left(10, -36), text("", 15, amber)),
                widget("Actions", top_left(180, -36), text("", 15, [0.9, 0.93, 0.9, 1])),
            ]),
            widget("Help_Hint", top_left(12, -12, 88, 26), panel(dark),
                   children=[widget("Label", {"Anchor_Min": [0, 0], "Anchor_Max": [1, 1], "Size": [0, 0]},
                                    text("F1  help", 14, amber, 4))]),
            widget("Tank_Marker", {"Anchor_Min": [0, 0], "Anchor_Max": [0, 0], "Pivot": [0.5, 0], "Size": [72, 22]},
                   panel([0.04, 0.06, 0.05, 0.7]), children=[
                       widget("Tip", {"Anchor_Min": [0.5, 0], "Anchor_Max": [0.5, 0], "Anchored_Position": [0, 0],
                                      "Size": [11, 11], "Rotation": 45}, panel([0.04, 0.06, 0.05, 0.7])),
                       widget("Label", {"Anchor_Min": [0, 0], "Anchor_Max": [1, 1], "Size": [0, 0]},
                              text("", 14, amber, 4)),
                   ]),
            widget("Hit_Shadow", {"Anchor_Min": [0, 0], "Anchor_Max": [0, 0], "Size": [320, 30]},
                   text("", 22, [0, 0, 0, 0], 4)),
            widget("Hit_Text", {"Anchor_Min": [0, 0], "Anchor_Max": [0, 0], "Size": [320, 30]},
                   text("", 22, [1, 1, 1, 0], 4)),
            widget("Gun_Panel", {"Anchor_Min": [1, 1], "Anchor_Max": [1, 1], "Pivot": [1, 1],
                                 "Anchored_Position": [-12, -12], "Size": [220, 64]}, panel(dark), children=[
                widget("Shell", top_left(10, -8, 200, 20), text("", 16, [1, 1, 1, 1])),
                widget("State", top_left(10, -29, 200, 18), text("", 14, [0.85, 0.88, 0.85, 1])),
                widget("Bar_Back", {"Anchor_Min": [0, 0], "Anchor_Max": [1, 0], "Pivot": [0.5, 0],
                                    "Anchored_Position": [0, 9], "Size": [-20, 6]}, panel([1, 1, 1, 0.15])),
                widget("Bar", {"Anchor_Min": [0, 0], "Anchor_Max": [1, 0], "Pivot": [0.5, 0],
                               "Anchored_Position": [0, 9], "Size": [-20, 6]},
                       {"type": "Image", "Color": [0.45, 0.8, 0.4, 0.9], "Raycast_Target": False}),
            ]),
        ]}


def hud_with_guide():
    layer = hud()
    layer["children"].append(player_guide())
    return layer


# ---- The scripted demo: level events, messages, markers and the artillery ------------------------

DEMO = {
    "zone": {"centre": [0, 2, 28], "size": [10, 4, 8]},    # the square that calls the artillery
    # The barrage shakes the target and may break its wheels, but no blast gets through a hull
    # (body_durability): finishing it off is the player's job.
    "battery": {"Interval_Min": 0.6, "Interval_Max": 1.2, "Radius": 3, "Height": 60, "Mass": 20,
                "Delete_Time": 8, "Explosion_Force": 100000, "Explosion_Radius": 7,
                "Explosion_Object": "templates/effects/Explosion"},
    "shells": 8,
    "raiders": [("Raider_1", [-40, 0, 170]), ("Raider_2", [15, 0, 180])],
    "patrol": ["Patrol_1", "Patrol_2", "Patrol_3"],
    "raid_waypoints": [(-12, 70), (8, 40)],  # where the attackers head: towards the start
}


def scenario_widgets():
    """The battle's own screen pieces: the centred message below the help panel, above the tank the
    chase camera looks at, the AI state list in the right-hand corner below the gun panel (the patrol
    is there from the start; the raiders' lines fill in when they arrive), and the marker template."""
    names = DEMO["patrol"] + [n for n, _ in DEMO["raiders"]]
    # The band's top stays below the help panel of a mouse tank (the longest help) down to 600 lines,
    # where the help's text is largest against the screen.
    return battle.message_widgets("HUD", 0.53, 840) + [battle.state_list(len(names), (1, 1), (-12, -86)),
                                                       battle.pos_marker()]


def scenario_layer(layer):
    return battle.battle_layer(layer, scenario_widgets())


def demo_event(name, trigger, action, children=None, tag=None, enabled=True):
    node = {"name": name, "components": [dict({"type": "Event_Controller_CS"}, **trigger, **action)]}
    if not enabled:
        node["components"][0]["enabled"] = False
    if tag:
        node["tag"] = tag
    if children:
        node["children"] = children
    return node


def message(text, seconds=3.5, color=None):
    return {"Event_Type": 1, "Event_Text": "HUD/Battle/Message", "Event_Message": text,
            "Event_Message_Color": color or [1, 1, 1, 1], "Event_Message_Time": seconds}


def timer(seconds):
    return {"Trigger_Type": 0, "Trigger_Time": seconds}


def destroyed(tanks, any_of=False):
    return {"Trigger_Type": 1, "Operator_Type": 1 if any_of else 0, "Trigger_Num": len(tanks), "Trigger_Tanks": tanks}


def chain(enables=(), deletes=()):
    return {"Disabled_Event_Num": len(enables), "Disabled_Events": list(enables),
            "Useless_Event_Num": len(deletes), "Useless_Events": list(deletes)}


def zone_marking():
    """Four yellow strips on the grass round the square that calls the artillery."""
    (cx, _, cz), (sx, _, sz) = DEMO["zone"]["centre"], DEMO["zone"]["size"]
    yellow = [0.95, 0.78, 0.15, 1]
    strips = [("North", [0, 0, sz / 2], [sx + 0.4, 0.06, 0.4]), ("South", [0, 0, -sz / 2], [sx + 0.4, 0.06, 0.4]),
              ("East", [sx / 2, 0, 0], [0.4, 0.06, sz]), ("West", [-sx / 2, 0, 0], [0.4, 0.06, sz])]
    return [{"name": "Strip_" + n, "position": r([cx + p[0], 0.03, cz + p[2]]),
             "components": [mesh("box", size, yellow)]} for n, p, size in strips]


def demo_events():
    """The Test Field's script. A timer greets the player; driving tank 1 into the marked square calls
    the artillery onto the 50 m target; its destruction brings two hostile raiders from the north; when
    both are destroyed the patrol is sent to attack and the guard withdraws; destroying the patrol wins.
    Losing tank 1 for good fails. A hostile that drives into the start area closes in."""
    raiders = [n for n, _ in DEMO["raiders"]]
    waypoints = {"name": "Raid_WayPoints", "children": [
        {"name": "WayPoint_%d" % i, "position": [x, 0, z]} for i, (x, z) in enumerate(DEMO["raid_waypoints"])]}
    attack = {"Visibility_Radius": 300, "Approach_Distance": 60, "OpenFire_Distance": 220, "Face_Enemy": True,
              "Lost_Count": 30, "WayPoint_Pack": "Raid_WayPoints", "Patrol_Type": 0}
    new_attack = {"New_" + k: v for k, v in attack.items()}
    objects = [
        waypoints,
        {"name": "Artillery", "components": [dict({"type": "Artillery_Fire_CS"}, **DEMO["battery"])]},
        {"name": "Barrage_Zone", "position": DEMO["zone"]["centre"],
         "components": [box_collider(DEMO["zone"]["size"]), {"type": "Trigger_Collider_CS"}]},
        {"name": "Base_Zone", "position": [0, 3, 0],
         "components": [box_collider([70, 6, 60]), {"type": "Trigger_Collider_CS"}]},
        demo_event("Greeting", timer(1.0), message("Welcome, commander! Drive into the marked square ahead.", 4)),
        demo_event("Call_Artillery", dict({"Trigger_Type": 2, "Trigger_Collider_Script": "Barrage_Zone",
                                           "Trigger_Tanks": ["Tank_1"]}, **chain(["Barrage_Message", "Zone_Cleared"])),
                   {"Event_Type": 4, "Artillery_Script": "Artillery", "Artillery_Target": "Target_50",
                    "Artillery_Num": DEMO["shells"]}),
        demo_event("Barrage_Message", timer(0), message("Artillery on the way! Then finish off the target 50 m ahead."),
                   enabled=False),
        # Only deletes itself, and with it the marking below it.
        demo_event("Zone_Cleared", timer(2), {"Event_Type": 10}, children=zone_marking(), enabled=False),
        demo_event("Target_Down", dict(destroyed(["Target_50"], any_of=True),
                                       **chain(raiders + ["Reinforcements_Down"])),
                   message("Target destroyed. Enemy reinforcements from the north!", 4, battle.AMBER_MSG)),
        demo_event("Reinforcements_Down", dict(destroyed(raiders), **chain(["Patrol_Message", "Guard_Withdraws",
                                                                           "Outcome"])),
                   dict({"Event_Type": 2, "Trigger_Itself_Flag": False, "Target_Num": 3,
                         "Target_Tanks": DEMO["patrol"]}, **new_attack), enabled=False),
        demo_event("Patrol_Message", timer(0), message("Reinforcements down. The enemy patrol is attacking!", 4,
                                                       battle.AMBER_MSG), enabled=False),
        demo_event("Guard_Withdraws", timer(3), {"Event_Type": 3, "Trigger_Itself_Flag": False,
                                                 "Target_Tanks": ["Guard"]}, enabled=False),
        demo_event("Outcome", dict(destroyed(DEMO["patrol"]), **chain(deletes=["Defeat"])),
                   message("Mission accomplished!", 6, [0.55, 1, 0.5, 1]), tag="success", enabled=False),
        demo_event("Defeat", destroyed(["Tank_1"], any_of=True),
                   message("Your tank is lost. Mission failed.", 6, [1, 0.4, 0.35, 1]), tag="fail"),
        # Any hostile tank that drives into the start area closes in on what it finds there.
        demo_event("Base_Alarm", {"Trigger_Type": 2, "Trigger_Setting_Type": 1, "Trigger_Collider_Script": "Base_Zone"},
                   {"Event_Type": 2, "New_Visibility_Radius": 200, "New_Approach_Distance": 25,
                    "New_OpenFire_Distance": 150, "New_Face_Enemy": True, "New_Lost_Count": 30,
                    "New_WayPoint_Pack": "Raid_WayPoints", "New_Patrol_Type": 0}),
    ]
    for i, (name, pos) in enumerate(DEMO["raiders"]):
        settings = dict(attack, Tank_ID=0, Relationship=1, ReSpawn_Times=0, Remove_Time=8,
                        AI_State_Text="HUD/Battle/AI_States/State_%d" % (len(DEMO["patrol"]) + i + 1),
                        Tank_Name="Raider %d" % (i + 1))
        objects.append(demo_event(name, timer(1.5 * i + 1),
                                  dict({"Event_Type": 0, "Prefab_Object": "templates/tanks/Light_Tank_AI"}, **settings),
                                  enabled=False))
        objects[-1]["position"], objects[-1]["rotation"] = pos, [0, 180, 0]
    return objects


def name_the_patrol(objects):
    """The patrol's tanks show their state in the list, below the raiders."""
    for o in objects:
        if o.get("name") in DEMO["patrol"]:
            i = DEMO["patrol"].index(o["name"])
            o["overrides"][""]["Tank_ID_Control_CS"].update(
                {"AI_State_Text": "HUD/Battle/AI_States/State_%d" % (i + 1), "Tank_Name": "Patrol %d" % (i + 1)})
    return objects


def test_field():
    objects = [
        {"name": "Game_Controller", "components": [{"type": "Game_Controller_CS"}]},
        {"name": "Sun", "position": [0, 30, 0], "rotation": [50, 30, 0],
         "components": [{"type": "Light", "Type": "Directional", "Intensity": 1.05, "Shadows": True,
                         "Shadow_Strength": 0.7}]},
        # The scene camera opens the battle; Tab hands the view to the current tank's chase camera. It
        # stands before the tanks so that it hears of a respawned tank only after the new turret has
        # taken its gun sight.
        {"name": "Scene_Camera", "position": [0, 8, -25],
         "components": [{"type": "Camera", "Far_Clip": 800}, {"type": "AudioListener"},
                        {"type": "RC_Camera_CS", "FOV": 30, "Position_Pack": "Camera_Posts"}]},
        {"name": "Camera_Posts", "children": [
            {"name": "Post_%d" % i, "position": p} for i, p in enumerate(
                [[0, 8, -25], [-45, 12, -5], [45, 10, -10], [25, 6, 40], [-8, 7, 95], [-5, 8, 200], [5, 10, 330]])]},
        scenario_layer(hud_with_guide()),
        {"name": "Ground", "position": [0, 0, 0], "components": [
            mesh("plane", [900, 1, 900], [1, 1, 1, 1], texture="textures/ground_grass.png",
                 texture_scale=[90, 90]),
            box_collider([900, 1, 900], center=[0, -0.5, 0])]},
    ]
    # Slopes west of the start: 20 and 15 degrees, each with a plateau.
    objects += ramp("Slope_20", -30, 10, 20, 14, 8, 10)
    objects += ramp("Slope_15", -45, 10, 15, 14, 8, 10)
    # Rolling hills east of the start.
    objects.append(hills("Hills", 30, -20, 60, 17, 3.0))
    # Concrete blocks behind the start line, a crate stack ahead and to the right, and logs to cross.
    for i, (bx, bz, rot) in enumerate([(-12, -25, 10), (-4, -30, -20), (5, -24, 35), (14, -32, 0)]):
        objects.append(block("Block_%d" % i, [bx, 0.75, bz], [2.5, 1.5, 2.5], rot))
    for i in range(6):
        row, col = divmod(i, 3)
        objects.append(block("Crate_%d" % i, [16 + col * 1.25, 0.6 + row * 1.2, 45], [1.2, 1.2, 1.2],
                             mass=150, color=CRATE))
    for i, lz in enumerate((70, 80)):
        objects.append({"name": "Log_%d" % i, "position": [0, 0.12, lz], "components": [
            {"type": "CapsuleCollider", "Radius": 0.25, "Height": 8, "Direction": 0, "Center": [0, 0, 0]},
            {"type": "MeshRenderer", "Mesh": "cylinder", "Size": [0.5, 8, 0.5], "Color": [0.4, 0.28, 0.16, 1]}],
            "rotation": [0, 0, 90]})
    # The vehicles: IDs 1 to 5; keyboard, mouse and stick input (the stick's axes also answer the arrow
    # and WASD keys), then the twin-gun and the cupola tanks on the mouse. Return respawns the current
    # one from its template.
    tanks = [("Tank_1", "templates/tanks/Light_Tank", [0, 0, 0], 1, 0),
             ("Tank_2", "templates/tanks/Light_Tank", [-10, 0, 0], 2, 4),
             ("Tank_3", "templates/tanks/Armoured_Car", [10, 0, 0], 3, 1),
             ("Tank_4", "templates/tanks/Twin_Gun_Tank", [-20, 0, 0], 4, 4),
             ("Tank_5", "templates/tanks/Command_Tank", [20, 0, 0], 5, 4)]
    for name, path, pos, tid, itype in tanks:
        fields = {"Tank_ID": tid, "Input_Type": itype}
        if path.endswith("Armoured_Car"):
            fields["Turn_Type"] = 1
        objects.append({"name": name, "template": path, "position": pos, "rotation": [0, 0, 0],
                        "overrides": {"": {"Tank_ID_Control_CS": fields}}})
    # Targets to shoot at: hostile light tanks that nobody drives, about 50, 150 and 400 m ahead on the
    # left, and a wall on the right.
    for name, z in (("Target_50", 46), ("Target_150", 149), ("Target_400", 400)):
        objects.append({"name": name, "template": "templates/tanks/Light_Tank", "position": [-20, 0, z],
                        "rotation": [0, 180, 0],
                        "overrides": {"": {"Tank_ID_Control_CS": {"Tank_ID": 0, "Relationship": 1,
                                                                  "ReSpawn_Times": 0}}}})
    objects.append(block("Target_Wall", [25, 2, 100], [14, 4, 1], 0, color=CONCRETE))
    objects.append(patrol_ridge())
    objects += name_the_patrol(ai_tanks())
    objects += demo_events()
    return {"scene": "Test Field",
            "settings": {"physics": {"substeps": 4, "solver_iterations": 8, "split_impulse": True}},
            "objects": objects}


# ---- Output --------------------------------------------------------------------------------------

def dumps(value, indent=0):
    """JSON with short lists and small objects on one line, so that the files read like hand-written ones."""
    pad = "  " * indent
    if isinstance(value, dict):
        flat = json.dumps(value)
        if len(flat) + len(pad) <= 110 and not any(isinstance(v, (dict, list)) and v and
                                                   isinstance(v, list) and isinstance(v[0], dict)
                                                   for v in value.values()):
            return flat
        items = ['%s  %s: %s' % (pad, json.dumps(k), dumps(v, indent + 1)) for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(value, list):
        if all(not isinstance(v, (dict, list)) for v in value):
            return json.dumps(value)
        items = [pad + "  " + dumps(v, indent + 1) for v in value]
        return "[\n" + ",\n".join(items) + "\n" + pad + "]"
    return json.dumps(value)


def write(name, data, folder=None):
    folder = folder or OUT
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name + ".json")
    with open(path, "w") as f:
        f.write(dumps(data) + "\n")
    print("wrote", os.path.relpath(path, ROOT))


def main(argv):
    global OUT
    if argv[:1] == ["--out"]:
        OUT = argv[1]
        argv = argv[2:]
    if argv[:1] == ["--torque-only"]:
        # Constant torque in place of the drive, for tuning the rig's physics on its own.
        torque = float(argv[1])
        def wheel(left, drive_flag, radius):
            if not drive_flag:
                return []
            return [{"type": "Wheel_Torque", "Axis": [0, 1, 0], "Torque": -torque if left else torque}]
        def body(fields):
            return []
        def cap(node):
            # Without the drive, the wheel's own cap gives the top speed; steering needs the drive.
            node["components"] = [c for c in node.get("components", []) if c["type"] != "Steer_Wheel_CS"]
            for c in node.get("components", []):
                if c["type"] == "Wheel_Torque":
                    for b in node["components"]:
                        if b["type"] == "Rigidbody":
                            b["Max_Angular_Velocity"] = round(TANK["drive"]["Max_Speed"] / 0.3, 3)
            for ch in node.get("children", []):
                cap(ch)
        for name, make, numbers in ((TANK["name"], tank_template, TANK), (CAR["name"], car_template, CAR)):
            data = make(numbers, wheel, body)
            cap(data["template"])
            write(name, data)
        return 0
    templates = []
    for numbers in (TANK, TWIN, COMMAND):
        data = tank_template(running_gear.with_gear(numbers), real_wheel_drive, real_body_drive)
        running_gear.add_sounds(data)
        models.dress(data, numbers["name"])
        templates.append(data)
    car = car_template(CAR, real_wheel_drive, real_body_drive)
    running_gear.name_steered_wheels(car)
    running_gear.add_sounds(car, tracked=False)
    templates.append(car)
    for data in templates:
        write(data["template"]["name"], data)
    write_ai_templates(templates)
    write("test_field", test_field(), os.path.join(ROOT, "content", "scenes"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
