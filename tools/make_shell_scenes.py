#!/usr/bin/env python3
"""Writes the game shell's scenes: the start-up screen, the main menu, the vehicle selection, the mode
and level selection, the battle ("Game Play") and the coin wheel, plus the display and player variants of
the tank templates that they use.

The menus share one look (THEME below): dark olive panels over the game's own 3D scenery, amber titles,
large buttons, a layout made for 720 lines that scales with the window. The tank variants are derived
from the templates that tools/make_test_field.py writes, so run that first when the tanks change:

    python3 tools/make_test_field.py && python3 tools/make_shell_scenes.py
"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import battle_widgets as battle  # noqa: E402
import make_levels  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONTENT = os.path.join(ROOT, "content")

# ---- Look ----------------------------------------------------------------------------------------

THEME = {
    "panel": [0.07, 0.09, 0.06, 0.82],
    "panel_light": [0.13, 0.16, 0.1, 0.9],
    "blocker": [0.0, 0.0, 0.0, 0.55],
    "button": [0.27, 0.33, 0.18, 0.95],
    "button_main": [0.78, 0.52, 0.12, 0.97],
    "button_danger": [0.52, 0.13, 0.09, 0.95],
    "title": [0.98, 0.76, 0.3, 1],
    "text": [0.94, 0.93, 0.86, 1],
    "muted": [0.72, 0.72, 0.64, 1],
    "bar_back": [0.05, 0.05, 0.04, 0.85],
    "bar": [0.95, 0.68, 0.2, 1],
    "health": [0.3, 0.8, 0.25, 1],
}
REFERENCE_HEIGHT = 720
GRASS = "textures/ground_grass.png"

# The vehicles of the selection screen, in browsing order: the object name is the unlock key, the
# texture the skin that the battle paints on the player's tank for that index.
VEHICLES = [
    ("Tank_Olive", "Olive", "textures/camo_green.png", 0),
    ("Tank_Desert", "Desert", "textures/camo_desert.png", 50),
    ("Tank_Winter", "Winter", "textures/camo_winter.png", 400),
]
DESIGN_SKIN = "textures/camo_green.png"
# The health bar's drain factor (GameManager.PlayerHealth). Every contact of every shell drains the
# bar, the player's own and spent shells bouncing included: at 50 a contact takes 1/360 of the bar at
# 60 frames a second, which lasts a busy battle of five endless waves and still empties in a long
# lost fight.
PLAYER_HEALTH_DRAIN = 50


# ---- Widgets -------------------------------------------------------------------------------------

def rect(anchor_min=(0.5, 0.5), anchor_max=None, pivot=(0.5, 0.5), pos=(0, 0), size=(100, 100)):
    return {"type": "RectTransform", "Anchor_Min": list(anchor_min),
            "Anchor_Max": list(anchor_max if anchor_max is not None else anchor_min),
            "Pivot": list(pivot), "Anchored_Position": list(pos), "Size": list(size)}


FULL = dict(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0))


def widget(name, layout, *components, children=None, active=True):
    node = {"name": name, "components": [layout] + list(components)}
    if not active:
        node["active"] = False
    if children:
        node["children"] = children
    return node


def text(name, content, layout, size=24, color=None, align=4):
    return widget(name, layout, {"type": "Text", "Text": content, "Font_Size": size,
                                 "Color": color or THEME["text"], "Alignment": align})


def label(content, size=26, color=None):
    return text("Label", content, rect(**FULL), size, color)


def button(name, caption, layout, on_click, color=None, size=26, cancel=False, navigable=True,
           interactable=True, children=None, active=True):
    comp = {"type": "Button", "On_Click": on_click if isinstance(on_click, list) else [on_click]}
    if cancel:
        comp["Cancel"] = True
    if not navigable:
        comp["Navigable"] = False
    if not interactable:
        comp["Interactable"] = False
    return widget(name, layout, {"type": "Panel", "Color": color or THEME["button"]}, comp,
                  children=[label(caption, size)] + (children or []), active=active)


def panel(name, layout, color=None, children=None, active=True, raycast=True):
    comp = {"type": "Panel", "Color": color or THEME["panel"]}
    if not raycast:
        comp["Raycast_Target"] = False
    return widget(name, layout, comp, children=children, active=active)


def canvas(children, sort=0):
    return {"name": "Canvas", "components": [{"type": "Canvas", "Sort_Order": sort,
                                              "Reference_Height": REFERENCE_HEIGHT}],
            "children": children}


def dialog(name, title, body, buttons, width=560, height=300, active=False):
    """A modal dialog: a dark layer over the whole screen (it takes the pointer and the keys' selection
    from what lies below) with a centred panel."""
    inner = [text("Title", title, rect(anchor_min=(0, 1), anchor_max=(1, 1), pivot=(0.5, 1), pos=(0, -18),
                                       size=(-40, 50)), 36, THEME["title"])]
    if body:
        inner.append(text("Body", body, rect(anchor_min=(0, 0), anchor_max=(1, 1), pos=(0, 10),
                                             size=(-60, -150)), 22, THEME["text"]))
    inner += buttons
    return panel(name, rect(**FULL), THEME["blocker"], active=active, children=[
        panel("Box", rect(size=(width, height)), THEME["panel_light"], children=inner)])


def loading_overlay(name="MainLoading", caption="LOADING"):
    """The loading overlay: a full-screen cover with the bar that grows while the next scene loads."""
    return widget(name, rect(**FULL), {"type": "Panel", "Color": [0.03, 0.04, 0.03, 0.92]},
                  {"type": "loadingscreen1", "loadingBar": "./Bar_Back/Bar"}, active=False, children=[
        text("Caption", caption, rect(pos=(0, 40), size=(600, 60)), 40, THEME["title"]),
        widget("Bar_Back", rect(pos=(0, -20), size=(520, 22)), {"type": "Image", "Color": THEME["bar_back"]},
               children=[widget("Bar", rect(**FULL), {"type": "Image", "Color": THEME["bar"], "Fill_Amount": 0,
                                                        "Raycast_Target": False})])])


def coin_counter(path_to_text_component=None, key="Coins"):
    """The coin balance in the top right corner; a Stored_Value_Text keeps it up to date unless the
    screen's own component writes it."""
    comps = [{"type": "Text", "Text": "0", "Font_Size": 30, "Color": THEME["title"], "Alignment": 5}]
    if path_to_text_component is None:
        comps.append({"type": "Stored_Value_Text", "Key": key})
    return panel("Coins", rect(anchor_min=(1, 1), pivot=(1, 1), pos=(-20, -20), size=(230, 56)), children=[
        text("Caption", "COINS", rect(anchor_min=(0, 0), anchor_max=(0, 1), pivot=(0, 0.5), pos=(16, 0),
                                      size=(90, 0)), 20, THEME["muted"], 3),
        widget("Value", rect(anchor_min=(0, 0), anchor_max=(1, 1), pos=(-16, 0), size=(-32, 0)), *comps)])


def title_block(title, subtitle=None):
    nodes = [text("Title", title, rect(anchor_min=(0.5, 1), pivot=(0.5, 1), pos=(0, -26), size=(900, 80)),
                  56, THEME["title"])]
    if subtitle:
        nodes.append(text("Subtitle", subtitle, rect(anchor_min=(0.5, 1), pivot=(0.5, 1), pos=(0, -100),
                                                     size=(900, 36)), 22, THEME["text"]))
    return nodes


def back_button(on_click, name="Back"):
    return button(name, "BACK", rect(anchor_min=(0, 0), pivot=(0, 0), pos=(24, 24), size=(180, 60)),
                  on_click, cancel=True)


# ---- 3D scenery ----------------------------------------------------------------------------------

def backdrop(camera_pos, camera_rot, tank_pos=None, tank_rot=0, tank="templates/display/Tank_Olive",
             extra=None, clear=(0.55, 0.68, 0.8, 1)):
    """The game's own scenery behind a menu: grass, a sun, a few hills and blocks, a parked tank."""
    objs = [
        {"name": "Camera", "tag": "MainCamera", "position": list(camera_pos), "rotation": list(camera_rot),
         "components": [{"type": "Camera", "Field_Of_View": 40, "Far_Clip": 600, "Clear_Color": list(clear)},
                        {"type": "AudioListener"}]},
        {"name": "Sun", "position": [0, 30, 0], "rotation": [48, 35, 0],
         "components": [{"type": "Light", "Type": "Directional", "Intensity": 1.1, "Shadows": True,
                         "Shadow_Strength": 0.6, "Ambient": 0.35}]},
        # A small floor under the scenery, so that the scene's navigation mesh has ground to bake.
        {"name": "Ground", "components": [
            {"type": "MeshRenderer", "Mesh": "plane", "Size": [400, 1, 400], "Texture": GRASS,
             "Texture_Scale": [40, 40]},
            {"type": "BoxCollider", "Size": [24, 1, 24], "Center": [0, -0.5, 0]}]},
    ]
    for i, (x, z, w, h) in enumerate([(-30, 60, 40, 7), (25, 80, 55, 10), (70, 40, 30, 6), (-70, 30, 35, 8)]):
        objs.append({"name": "Hill_%d" % i, "position": [x, -h * 0.35, z], "components": [
            {"type": "MeshRenderer", "Mesh": "sphere", "Size": [w, h, w * 0.7], "Texture": GRASS,
             "Texture_Scale": [4, 4], "Color": [0.85, 0.9, 0.8, 1]}]})
    for i, (x, z, r) in enumerate([(-7, 6, 20), (8, 10, -15), (-12, 16, 40)]):
        objs.append({"name": "Block_%d" % i, "position": [x, 0.75, z], "rotation": [0, r, 0], "components": [
            {"type": "MeshRenderer", "Mesh": "box", "Size": [2.5, 1.5, 2.5], "Color": [0.6, 0.6, 0.58, 1]}]})
    if tank_pos is not None:
        objs.append({"name": "Parked_Tank", "template": tank, "position": list(tank_pos),
                     "rotation": [0, tank_rot, 0]})
    return objs + (extra or [])


def display_template(source, texture):
    """A tank that only shows: the meshes of a vehicle template in one skin, without bodies, colliders
    or any of the tank's components."""
    def strip(node):
        out = {"name": node["name"]}
        for k in ("position", "rotation", "scale"):
            if k in node:
                out[k] = node[k]
        comps = []
        for c in node.get("components", []):
            if c["type"] == "MeshRenderer":
                c = dict(c)
                if c.get("Texture") == DESIGN_SKIN and texture != DESIGN_SKIN:
                    # Another skin shows its own colours, as the battle paints it, not under the design tint.
                    c["Texture"] = texture
                    c["Color"] = [1, 1, 1, 1]
                comps.append(c)
        if comps:
            out["components"] = comps
        kids = [strip(k) for k in node.get("children", [])]
        kids = [k for k in kids if k.get("components") or k.get("children")]
        if kids:
            out["children"] = kids
        return out
    return {"template": strip(source["template"])}


def player_template(source):
    """The player's light tank: the test field's light tank with its main body tagged "PlayerBody", so
    that its damage piece reports the player's health to the mission manager."""
    data = json.loads(json.dumps(source))
    for child in data["template"]["children"]:
        if child["name"] == "MainBody":
            child["tag"] = "PlayerBody"
    return data


# ---- Scenes --------------------------------------------------------------------------------------

def startup():
    consent = panel("Consent_Panel", rect(size=(880, 380)), THEME["panel_light"], children=[
        text("Title", "BEFORE YOU PLAY", rect(anchor_min=(0, 1), anchor_max=(1, 1), pivot=(0.5, 1),
                                              pos=(0, -24), size=(-40, 56)), 40, THEME["title"]),
        text("Body", "May the game note which menus and missions you use, to make it better?\n"
                     "The notes stay in a file on this computer; nothing is sent anywhere,\n"
                     "and the game shows no advertising. You can play either way.",
             rect(anchor_min=(0, 0), anchor_max=(1, 1), pos=(0, 20), size=(-60, -180)), 22),
        button("Accept", "YES, NOTE IT", rect(anchor_min=(0.5, 0), pivot=(1, 0), pos=(-12, 30), size=(300, 66)),
               "Startup:Consent_Screen.Accept", THEME["button_main"], 26),
        button("Decline", "NO, THANKS", rect(anchor_min=(0.5, 0), pivot=(0, 0), pos=(12, 30), size=(300, 66)),
               "Startup:Consent_Screen.Decline", size=26, cancel=True),
    ])
    splash = widget("Splash_Panel", rect(**FULL), {"type": "Panel", "Color": [0, 0, 0, 0.25], "Raycast_Target": False},
                    active=False, children=[
        text("Title", "TANKS", rect(anchor_min=(0.5, 1), pivot=(0.5, 1), pos=(0, -40), size=(900, 120)), 84, THEME["title"]),
        text("Subtitle", "steel, shells and a long way home", rect(anchor_min=(0.5, 1), pivot=(0.5, 1), pos=(0, -160),
                                                                  size=(900, 40)), 26, THEME["text"]),
        widget("Loading", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(0, 80), size=(520, 80)),
               {"type": "SetLoadingOn", "loadingPanal": "./MainLoading"}, children=[
            text("Caption", "GETTING THE TANKS READY", rect(pos=(0, 30), size=(520, 30)), 20, THEME["muted"]),
            # Named so that its countdown leaves it up until the main menu replaces the scene.
            widget("MainLoading", rect(pos=(0, -10), size=(520, 18)), {"type": "Image", "Color": THEME["bar_back"]},
                   {"type": "loadingscreen1", "loadingBar": "./Bar"}, children=[
                widget("Bar", rect(**FULL), {"type": "Image", "Color": THEME["bar"], "Fill_Amount": 0,
                                               "Raycast_Target": False})])])])
    objects = backdrop([6, 2.6, -9], [8, -28, 0], [0, 0, 0], 200)
    objects.append({"name": "Startup", "components": [
        {"type": "Splash"},
        {"type": "Consent_Screen", "Consent_Panel": "Canvas/Consent_Panel", "Splash_Panel": "Canvas/Splash_Panel"}]})
    objects.append(canvas([consent, splash]))
    return {"scene": "Startup", "objects": objects}


def main_menu():
    m = "Menu:MainMenuScript."
    column = panel("Menu_Column", rect(anchor_min=(0, 0), anchor_max=(0, 1), pivot=(0, 0.5), pos=(40, 0),
                                       size=(380, -80)), children=[
        text("Title", "TANKS", rect(anchor_min=(0.5, 1), pivot=(0.5, 1), pos=(0, -24), size=(340, 96)), 72,
             THEME["title"]),
        text("Subtitle", "a physically simulated battlefield", rect(anchor_min=(0.5, 1), pivot=(0.5, 1),
                                                                   pos=(0, -112), size=(340, 30)), 18, THEME["muted"]),
    ] + [button(name, caption, rect(anchor_min=(0.5, 1), pivot=(0.5, 1), pos=(0, -170 - i * 74), size=(310, 62)),
                click, color, 28 if i == 0 else 24)
         for i, (name, caption, click, color) in enumerate([
             ("Play", "PLAY", m + "PlayButtonMethod", THEME["button_main"]),
             ("Coin_Wheel", "COIN WHEEL", "Menu:Scene_Link.Open", None),
             ("Settings", "SETTINGS", m + "SettingPannelMethod", None),
             ("Rate", "RATE THE GAME", m + "RateUS", None),
             ("More", "MORE GAMES", m + "MoreGames", None),
             ("Exit", "EXIT", m + "GameExit", THEME["button_danger"])])])
    # The Exit button doubles as the screen's Escape.
    column["children"][-1]["components"][2]["Cancel"] = True
    settings = dialog("Settings_Panel", "SETTINGS", None, [
        text("Sound_Caption", "SOUND", rect(anchor_min=(0, 0.5), pivot=(0, 0.5), pos=(40, 30), size=(140, 40)),
             26, THEME["text"], 3),
        widget("Sound_Slider", rect(anchor_min=(0, 0.5), pivot=(0, 0.5), pos=(190, 30), size=(320, 32)),
               {"type": "Slider", "Value": 1, "Min_Value": 0, "Max_Value": 1}),
        widget("Rate_Button", rect(anchor_min=(0, 0), pivot=(0, 0), pos=(40, 30), size=(230, 60)),
               {"type": "Panel", "Color": THEME["button"]}, {"type": "Button"}, {"type": "RateUS"},
               children=[label("RATE US", 24)]),
        button("Close", "CLOSE", rect(anchor_min=(1, 0), pivot=(1, 0), pos=(-40, 30), size=(200, 60)),
               m + "CloseDailogue(Canvas/Settings_Panel)", cancel=True, size=24)])
    # "Stay" comes first, so that the keys start on the safe answer.
    exit_panel = dialog("Exit_Panel", "LEAVE THE BATTLEFIELD?", "Your coins and unlocked tanks are kept.", [
        button("No", "NO, STAY", rect(anchor_min=(0.5, 0), pivot=(1, 0), pos=(-12, 30), size=(220, 62)),
               [m + "AdShow", m + "CloseDailogue(Canvas/Exit_Panel)"], size=24, cancel=True),
        button("Yes", "YES, QUIT", rect(anchor_min=(0.5, 0), pivot=(0, 0), pos=(12, 30), size=(220, 62)),
               m + "Yes", THEME["button_danger"], 24)])
    objects = backdrop([7, 2.4, -10], [6, -30, 0], [1.5, 0, 0], 215)
    objects.append({"name": "Menu", "components": [
        {"type": "MainMenuScript", "LoadingImage": "Canvas/MainLoading", "soundBar": "Canvas/Settings_Panel/Box/Sound_Slider",
         "exitPanel": "Canvas/Exit_Panel", "SettingsPannel": "Canvas/Settings_Panel",
         "Loading_Bar": "Canvas/MainLoading/Bar_Back/Bar"},
        {"type": "Scene_Link", "Scene": "SpinWheel"}]})
    objects.append(canvas([column, coin_counter(), settings, exit_panel, loading_overlay()]))
    return {"scene": "MainMenu", "objects": objects}


def truck_selection():
    t = "Selection:TruckSelectionScript."
    trucks = []
    for i, (name, shown, _, _) in enumerate(VEHICLES):
        # The turning object carries the name (its unlock key) and the label; the tank model rides on it.
        trucks.append({"name": name, "position": [0, 0.55, 0], "rotation": [0, 150, 0], "active": i == 0,
                       "components": [{"type": "Shown_Name", "Name": shown.upper() + " LIGHT TANK",
                                       "Label": "Canvas/Vehicle_Name"}],
                       "children": [{"name": "Model", "template": "templates/display/" + name}]})
    stand = [{"name": "Stand", "position": [0, 0.27, 0], "components": [
                 {"type": "MeshRenderer", "Mesh": "cylinder", "Size": [7.5, 0.55, 7.5], "Color": [0.32, 0.32, 0.3, 1]}]},
             {"name": "Stand_Rim", "position": [0, 0.05, 0], "components": [
                 {"type": "MeshRenderer", "Mesh": "cylinder", "Size": [8.2, 0.1, 8.2], "Color": THEME["bar"]}]}]
    objects = backdrop([0, 2.9, -8.6], [11, 0, 0], extra=stand + trucks)
    ui = title_block("CHOOSE YOUR TANK", "turn the stand with the arrows; buy a tank with coins") + [
        coin_counter("own"),
        button("Left", "<", rect(anchor_min=(0, 0.5), pivot=(0, 0.5), pos=(40, 20), size=(90, 130)),
               t + "LeftClickMethod", size=56, active=False),
        button("Right", ">", rect(anchor_min=(1, 0.5), pivot=(1, 0.5), pos=(-40, 20), size=(90, 130)),
               t + "RightClickMethod", size=56),
        text("Vehicle_Name", "", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(0, 186), size=(600, 44)), 32,
             THEME["text"]),
        panel("Lock", rect(anchor_min=(0.5, 0.5), pos=(0, 178), size=(210, 54)), THEME["button_danger"],
              active=False, raycast=False, children=[label("LOCKED", 28)]),
        panel("Price_Tag", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(0, 118), size=(300, 56)), active=False,
              children=[text("Price", "0 Coins", rect(**FULL), 30, THEME["title"])]),
        button("Select", "SELECT", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(0, 30), size=(300, 72)),
               t + "SelectButton", THEME["button_main"], 32),
        button("Buy", "BUY", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(0, 30), size=(300, 72)),
               t + "UnlockGun", THEME["button_main"], 32, active=False),
        back_button(t + "BackBtn"),
        dialog("Insufficient_Cash", "NOT ENOUGH COINS", "Win missions, clear endless waves or spin the\n"
                                                       "coin wheel to earn more.", [
            button("Ok", "OK", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(0, 30), size=(200, 60)),
                   t + "Ok(Canvas/Insufficient_Cash)", cancel=True)]),
        loading_overlay(),
    ]
    objects.append({"name": "Selection", "components": [{
        "type": "TruckSelectionScript", "Trucks": [v[0] for v in VEHICLES], "UnlockPrice": [v[3] for v in VEHICLES],
        "LockImg": "Canvas/Lock", "LockInfo": "Canvas/Price_Tag/Price", "NextBtn": "Canvas/Select",
        "BuyBtn": "Canvas/Buy", "LeftButton": "Canvas/Left", "RightButton": "Canvas/Right",
        "priceTag": "Canvas/Price_Tag", "InsufficientCashDialogue": "Canvas/Insufficient_Cash",
        "loading": "Canvas/MainLoading", "CoinText": "Canvas/Coins/Value"}]})
    objects.append(canvas(ui))
    return {"scene": "TruckSelection", "objects": objects}


def mode_selection():
    m = "Modes:ModeSelection."
    def card(name, caption, body, x, click, color):
        return button(name, caption, rect(pos=(x, -10), size=(400, 260)), click, color, 40, children=[
            text("Body", body, rect(anchor_min=(0, 0), anchor_max=(1, 0), pivot=(0.5, 0), pos=(0, 24),
                                    size=(-30, 80)), 20, THEME["text"])])
    ui = title_block("CHOOSE A MODE") + [
        card("Campaign", "CAMPAIGN", "Ten missions. Win one\nto open the next.", -220, m + "Levels",
             THEME["button_main"]),
        card("Endless", "ENDLESS", "Wave after wave.\nEvery wave pays coins.", 220, m + "FreeMode", None),
        back_button(m + "BackBtn"),
        loading_overlay(),
    ]
    objects = backdrop([-8, 3, -9], [10, 38, 0], [0, 0, 2], 150)
    objects.append({"name": "Modes", "components": [{"type": "ModeSelection", "loading": "Canvas/MainLoading"}]})
    objects.append(canvas(ui))
    return {"scene": "ModeSelection", "objects": objects}


def level_selection():
    buttons = []
    for i in range(10):
        row, col = divmod(i, 5)
        buttons.append(button("Level_%d" % (i + 1), str(i + 1),
                              rect(pos=(-300 + col * 150, 70 - row * 150), size=(124, 124)),
                              "Levels:LevelSelection.SelectLevel(%d)" % (i + 1), THEME["button_main"], 48,
                              interactable=False, children=[
            panel("Lock", rect(**FULL), [0.05, 0.05, 0.05, 0.72], raycast=False, children=[
                text("Locked", "LOCKED", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(0, 10), size=(120, 24)),
                     16, THEME["muted"])])]))
    grid = panel("Grid_Back", rect(pos=(0, -5), size=(790, 340)), raycast=False)
    ui = title_block("CAMPAIGN", "win a mission to open the next") + [grid] + buttons + [
        back_button("Levels:LevelSelection.BackButton"),
        loading_overlay("MainLoading", "TO THE FRONT"),
    ]
    objects = backdrop([10, 3.5, -8], [12, -45, 0], [0, 0, 0], 120)
    objects.append({"name": "Levels", "components": [{
        "type": "LevelSelection", "LevelButtons": ["Canvas/Level_%d" % (i + 1) for i in range(10)],
        "LockImages": ["Canvas/Level_%d/Lock" % (i + 1) for i in range(10)], "LoadingImage": "Canvas/MainLoading"}]})
    objects.append(canvas(ui))
    return {"scene": "LevelSelection", "objects": objects}


def spin_wheel():
    rewards = [10, 50, 20, 100, 10, 30, 20, 200]
    slices = []
    for i, reward in enumerate(rewards):
        import math
        a = math.radians(i * 360 / len(rewards))
        # Each slice sits on the rim, turned so that its number reads outwards.
        slices.append(widget("Slice_%d" % i, dict(rect(pos=(round(140 * math.sin(a), 2), round(140 * math.cos(a), 2)),
                                                       size=(104, 64)), Rotation=-i * 360 / len(rewards)),
                             {"type": "Panel", "Color": THEME["button_main"] if i % 2 else THEME["button"]},
                             children=[label(str(reward), 26)]))
    ui = title_block("COIN WHEEL", "one free spin each visit") + [
        coin_counter(),
        widget("Wheel", rect(pos=(0, -15), size=(400, 400)), children=slices + [
            panel("Hub", rect(size=(120, 120)), THEME["panel_light"], raycast=False, children=[label("WIN", 28, THEME["title"])])]),
        panel("Pointer", rect(pos=(0, 175), size=(20, 36)), THEME["title"], raycast=False),
        text("Result", "", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(0, 108), size=(700, 40)), 30, THEME["title"]),
        button("Spin", "SPIN", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(0, 30), size=(260, 70)),
               "Wheel_Control:Spin_Wheel.Spin", THEME["button_main"], 32),
        back_button("Wheel_Control:Scene_Link.Open"),
    ]
    objects = backdrop([0, 3, -11], [8, 10, 0], [3, 0, 2], 200)
    objects.append({"name": "Wheel_Control", "components": [
        {"type": "Spin_Wheel", "Wheel": "Canvas/Wheel", "Rewards": rewards, "Result_Text": "Canvas/Result",
         "Spin_Button": "Canvas/Spin"},
        {"type": "Scene_Link", "Scene": "MainMenu"}]})
    objects.append(canvas(ui))
    return {"scene": "SpinWheel", "objects": objects}


# ---- The battle ----------------------------------------------------------------------------------

# The level events' screen pieces. Level events show their messages on "HUD/Battle/Message"; an
# enemy AI shows its state on "HUD/Battle/AI_States/State_<n>", n from 1 to STATE_SLOTS. The band
# holds about 55 characters of a message.
STATE_SLOTS = 5


def scripting_hud():
    """The message line between the gun panel and the opening panels, clear of the armour panel and the
    minimap on a 16:9 or 16:10 window; the enemies' state list under the armour panel, where the left
    edge is free down to the drive stick; the position markers, whose in-view lane runs above the top
    panels. It draws under the menus' layer, so that a
    message never covers the pause or result panels, and Delete hides it with the gun sight layer."""
    widgets = battle.message_widgets("HUD", 0.8, 660, 22) + [battle.state_list(STATE_SLOTS, (0, 1), (20, -128)),
                                                         battle.pos_marker(18, 10)]
    return battle.battle_layer({"name": "HUD", "components": [{"type": "Canvas", "Sort_Order": -1}],
                                "children": []}, widgets)


def battle_hud():
    g = "Mission:GameManager."
    top_left = panel("Status", rect(anchor_min=(0, 1), pivot=(0, 1), pos=(20, -20), size=(330, 96)), children=[
        text("Armour_Caption", "ARMOUR", rect(anchor_min=(0, 1), pivot=(0, 1), pos=(14, -10), size=(200, 24)), 18,
             THEME["muted"], 3),
        widget("Health_Back", rect(anchor_min=(0, 1), pivot=(0, 1), pos=(14, -38), size=(300, 18)),
               {"type": "Image", "Color": THEME["bar_back"]}, children=[
            widget("Health_Bar", rect(**FULL), {"type": "Image", "Color": THEME["health"], "Raycast_Target": False})]),
        widget("Health_Slider", rect(anchor_min=(0, 1), pivot=(0, 1), pos=(14, -64), size=(300, 20)),
               {"type": "Slider", "Value": 1, "Max_Value": 1, "Interactable": False}),
    ])
    pause = button("Pause", "II", rect(anchor_min=(1, 1), pivot=(1, 1), pos=(-20, -20), size=(70, 60)),
                   g + "PauseBtn", size=30, cancel=True, navigable=False)
    switch = button("Switch_Controls", "CONTROLS", rect(anchor_min=(1, 1), pivot=(1, 1), pos=(-100, -20), size=(150, 60)),
                    g + "SwitchControllButton", size=20, navigable=False)
    minimap = widget("MiniMap_Frame", rect(anchor_min=(1, 1), pivot=(1, 1), pos=(-20, -92), size=(200, 200)),
                     {"type": "Panel", "Color": THEME["panel"], "Raycast_Target": False}, children=[
        widget("MiniMap", rect(**FULL), {"type": "Minimap", "World_Size": 300, "Marker_Size": 9})])
    stick_layout = widget("Joystick_Controls", rect(**FULL), children=[
        widget("Move_Stick", rect(anchor_min=(0, 0), pivot=(0, 0), pos=(24, 24), size=(150, 150)),
               {"type": "Panel", "Color": [0.1, 0.12, 0.1, 0.35]}, {"type": "VirtualStick", "Radius": 66}),
        widget("Fire_Button", rect(anchor_min=(1, 0), pivot=(1, 0), pos=(-24, 24), size=(130, 130)),
               {"type": "Panel", "Color": [0.45, 0.1, 0.07, 0.6]}, {"type": "VirtualButton", "Button_Name": "Fire1"},
               children=[label("FIRE", 26)])], active=False)
    button_layout = widget("Button_Controls", rect(**FULL), children=[
        widget("Sight_Button", rect(anchor_min=(1, 0), pivot=(1, 0), pos=(-24, 24), size=(130, 50)),
               {"type": "Panel", "Color": [0.1, 0.12, 0.1, 0.55]}, {"type": "VirtualButton", "Button_Name": "R"},
               children=[label("SIGHT", 20)]),
        widget("Fire_Button", rect(anchor_min=(1, 0), pivot=(1, 0), pos=(-24, 84), size=(130, 60)),
               {"type": "Panel", "Color": [0.45, 0.1, 0.07, 0.6]}, {"type": "VirtualButton", "Button_Name": "Fire1"},
               children=[label("FIRE", 24)])])
    objective = panel("Objective_Panel", rect(pos=(-250, 0), size=(440, 300)), THEME["panel_light"], children=[
        text("Heading", "MISSION", rect(anchor_min=(0, 1), anchor_max=(1, 1), pivot=(0.5, 1), pos=(0, -20), size=(-40, 50)),
             38, THEME["title"]),
        text("Objective", "Destroy the enemy.", rect(pos=(0, 10), size=(400, 60)), 34, THEME["text"]),
        button("Start", "READY", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(0, 26), size=(220, 60)),
               g + "SetActiveFalse(Canvas/Objective_Panel)", THEME["button_main"], 26, cancel=True)])
    controls = panel("Controls_Panel", rect(pos=(250, 0), size=(440, 300)), THEME["panel_light"], children=[
        text("Heading", "CONTROLS", rect(anchor_min=(0, 1), anchor_max=(1, 1), pivot=(0.5, 1), pos=(0, -20), size=(-40, 50)),
             38, THEME["title"]),
        text("Keys", "Arrows or WASD   drive\nZ with the arrows   aim the turret\nX   fire      V   shell type\n"
                     "Tab   camera      Escape   pause",
             rect(pos=(0, 14), size=(400, 120)), 20, THEME["text"]),
        button("Close", "GOT IT", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(0, 26), size=(220, 60)),
               g + "SetActiveFalse(Canvas/Controls_Panel)", size=26, cancel=True)])
    def end_panel(name, title, body, buttons, active=False):
        return dialog(name, title, body, buttons, 620, 320, active)
    pause_panel = end_panel("Pause_Panel", "PAUSED", "The battle goes on behind this panel.", [
        button("Resume", "RESUME", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(-200, 30), size=(180, 62)),
               g + "ResumeBtn", THEME["button_main"], 24, cancel=True),
        button("Restart", "RESTART", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(0, 30), size=(180, 62)),
               g + "Restart", size=24),
        button("Main_Menu", "MAIN MENU", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(200, 30), size=(180, 62)),
               g + "MainMenu", size=24)])
    success = end_panel("Success_Panel", "MISSION COMPLETE", "200 coins are yours, and the next level is open.", [
        button("Next", "NEXT LEVEL", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(-200, 30), size=(180, 62)),
               g + "NextLevel", THEME["button_main"], 22),
        button("Restart", "PLAY AGAIN", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(0, 30), size=(180, 62)),
               g + "Restart", size=22),
        button("Main_Menu", "MAIN MENU", rect(anchor_min=(0.5, 0), pivot=(0.5, 0), pos=(200, 30), size=(180, 62)),
               g + "MainMenu", size=22, cancel=True)])
    fail = end_panel("Fail_Panel", "MISSION FAILED", "Your tank is out of the fight.", [
        button("Restart", "TRY AGAIN", rect(anchor_min=(0.5, 0), pivot=(1, 0), pos=(-12, 30), size=(220, 62)),
               g + "Restart", THEME["button_main"], 24),
        button("Main_Menu", "MAIN MENU", rect(anchor_min=(0.5, 0), pivot=(0, 0), pos=(12, 30), size=(220, 62)),
               g + "MainMenu", size=24, cancel=True)])
    # The gun sight's reticle and the turret's aim marker, which the player's tank finds by name.
    sight = [widget("Reticle", rect(**FULL), {"type": "Image", "Texture": "textures/reticle.png",
                                              "Raycast_Target": False, "enabled": False}),
             widget("Aim_Marker", rect(size=(28, 28)), {"type": "Image", "Texture": "textures/aim_marker.png",
                                                        "Raycast_Target": False, "enabled": False})]
    hud = [top_left, widget("MiniMap_Parent", rect(**FULL), children=[minimap]), switch, pause,
           stick_layout, button_layout, objective, controls, pause_panel, success, fail]
    # What the player's shots did, near the aim, and the gun's shell and reload at the top centre; the
    # feedback component sizes these for the window itself.
    def plain(name, layout, *components, children=None):
        return widget(name, layout, *components, children=children)
    top_left = lambda x, y, w, h: rect(anchor_min=(0, 1), pivot=(0, 1), pos=(x, y), size=(w, h))
    f = "Sight_Canvas/Feedback/"
    feedback = {"name": "Feedback", "components": [
        {"type": "Shot_Feedback_CS", "Hit_Text": f + "Hit_Text", "Hit_Shadow": f + "Hit_Shadow",
         "Aim_Marker": "Sight_Canvas/Aim_Marker", "Gun_Panel": f + "Gun_Panel", "Shell_Text": f + "Gun_Panel/Shell",
         "Reload_Text": f + "Gun_Panel/State", "Reload_Bar": f + "Gun_Panel/Bar"}], "children": [
        plain("Hit_Shadow", rect(anchor_min=(0, 0), size=(320, 30)),
              {"type": "Text", "Text": "", "Font_Size": 22, "Color": [0, 0, 0, 0]}),
        plain("Hit_Text", rect(anchor_min=(0, 0), size=(320, 30)),
              {"type": "Text", "Text": "", "Font_Size": 22, "Color": [1, 1, 1, 0]}),
        # Low enough to leave the lane along the top edge to the position markers.
        plain("Gun_Panel", rect(anchor_min=(0.5, 1), pivot=(0.5, 1), pos=(0, -40), size=(220, 64)),
              {"type": "Panel", "Color": THEME["panel"], "Raycast_Target": False}, children=[
            plain("Shell", top_left(10, -8, 200, 20), {"type": "Text", "Font_Size": 16, "Alignment": 0}),
            plain("State", top_left(10, -29, 200, 18), {"type": "Text", "Font_Size": 14, "Alignment": 0,
                                                        "Color": THEME["muted"]}),
            plain("Bar", dict(rect(anchor_min=(0, 0), anchor_max=(1, 0), pivot=(0.5, 0), pos=(0, 9), size=(-20, 6))),
                  {"type": "Image", "Color": THEME["bar"], "Raycast_Target": False})])]}
    # The sight lays itself out in window pixels, so it sits on a layer that does not scale.
    return [{"name": "Sight_Canvas", "components": [{"type": "Canvas"}, {"type": "UI_Canvas_Control_CS"}],
             "children": sight + [feedback]}, scripting_hud(), canvas(hud)]


def game_play():
    objects = [
        {"name": "Game_Controller", "tag": "GameController", "components": [{"type": "Game_Controller_CS"}]},
        {"name": "Sun", "position": [0, 30, 0], "rotation": [50, 30, 0],
         "components": [{"type": "Light", "Type": "Directional", "Intensity": 1.05, "Shadows": True,
                         "Shadow_Strength": 0.7, "Ambient": 0.3}]},
    ]
    # The campaign's surroundings shared by every level (none yet: each level brings its own ground).
    objects.append({"name": "Environment", "children": []})
    # The ten level set-ups and the endless one come from the level descriptions in tools/levels/;
    # a set-up's first child is where the player starts.
    objects.append({"name": "Levels", "children": make_levels.campaign()})
    objects.append(make_levels.endless())
    objects.append({"name": "Player", "template": "templates/tanks/Player_Light_Tank", "position": [0, 0, -20],
                    "overrides": {"": {"Tank_ID_Control_CS": {"Tank_ID": 1, "Input_Type": 0, "ReSpawn_Times": 0}}}})
    objects += battle_hud()
    skins = [[v[2], v[2]] for v in VEHICLES]
    objects.append({"name": "Mission", "components": [{
        "type": "GameManager", "buttonControls": "Canvas/Button_Controls", "joystickControls": "Canvas/Joystick_Controls",
        "levels": ["Levels/Level_%d" % n for n in range(1, 11)], "HealthBar": "Canvas/Status/Health_Back/Health_Bar",
        "PlayerHealth": PLAYER_HEALTH_DRAIN, "tankMaterials": [DESIGN_SKIN, DESIGN_SKIN], "t1": skins[0], "t2": skins[1], "t3": skins[2],
        "pausePanel": "Canvas/Pause_Panel", "successPanel": "Canvas/Success_Panel", "failPanel": "Canvas/Fail_Panel",
        "player": "Player", "miniMap": "Canvas/MiniMap_Parent/MiniMap_Frame/MiniMap", "envirenment": "Environment",
        "endLessLevel": "EndLess", "playerHealthSlider": "Canvas/Status/Health_Slider",
        "endlessParents": ["EndLess/Wave_%d" % w for w in range(1, 6)],
        "objectiveText": "Canvas/Objective_Panel/Objective", "controllDetail": "Canvas/Controls_Panel"}]})
    return {"scene": "Game Play",
            "settings": {"physics": {"substeps": 4, "solver_iterations": 8, "split_impulse": True},
                         # The mission manager bakes once it has switched the chosen level on.
                         "navigation": {"Bake_On_Load": False}},
            "objects": objects}


# ---- Output --------------------------------------------------------------------------------------

def write(rel, data):
    path = os.path.join(CONTENT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    text = json.dumps(data, indent=1)
    # Long lists of numbers (terrain heights) on one line each, not one line a number.
    text = re.sub(r"\[\n[-0-9.,\s]{400,}?\]", lambda m: "[" + ", ".join(m.group(0)[1:-1].split()).replace(",,", ",") + "]",
                  text)
    with open(path, "w") as f:
        f.write(text + "\n")
    print("wrote", os.path.relpath(path, ROOT))


def main(argv):
    with open(os.path.join(CONTENT, "templates", "tanks", "Light_Tank.json")) as f:
        light = json.load(f)
    for name, _, texture, _ in VEHICLES:
        write("templates/display/%s.json" % name, display_template(light, texture))
    write("templates/tanks/Player_Light_Tank.json", player_template(light))
    write("scenes/startup.json", startup())
    write("scenes/main_menu.json", main_menu())
    write("scenes/truck_selection.json", truck_selection())
    write("scenes/mode_selection.json", mode_selection())
    write("scenes/level_selection.json", level_selection())
    write("scenes/game_play.json", game_play())
    write("scenes/spin_wheel.json", spin_wheel())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
