/*
 * Keeps an on-screen key list in step with the tank being driven, and holds a marker over that
 * tank while the main camera does not hang below it. The key lines sit in constant tables chosen
 * by input type, and a line can require equipment, so the list shrinks to what the tank carries.
 * Per frame, update compares the tank's ID, input type and equipment with the values last shown
 * and rewrites the texts on a change. fillTexts has to run before layout, because the line count
 * it stores sets the panel's height. The marker is placed later, in lateUpdate.
 */
#include "scenario/Controls_Help_CS.h"

#include "framework/Tank_ID_Control_CS.h"
#include "gunnery/Cannon_Fire_CS.h"
#include "gunnery/Turret_Horizontal_CS.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/WindowHooks.h"
#include "platform/input/Input.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "scenario/Player_Tank.h"
#include "views/Gun_Camera_CS.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Morvane::Drokka {

using namespace platform;

namespace {

/// One line of the help: a key and what it does, shown only when the tank has what the key works.
struct Line {
    const char* key;
    const char* action;
    int needs = 0; // a Controls_Help_CS::Equipment bit, or 0 for every tank
};
using Lines = std::vector<Line>;
constexpr int kGun = Controls_Help_CS::Gun, kTurret = Controls_Help_CS::Turret, kSight = Controls_Help_CS::Sight;

// What each input handler reads, as the player meets it in the Test Field.
const Lines kKeyboard = {
    {"W S  or  Up Down", "drive forward, back"},
    {"A D  or  Left Right", "turn; alone: pivot"},
    {"Z + arrows", "turret and gun", kTurret},
    {"X", "fire", kGun},
    {"SIGHT (on screen)", "gun sight: inset, full, off", kSight},
    {"F + arrows", "zoom, tilt the gun sight", kSight},
    {"J L  I K", "orbit the camera"},
    {"E  Q", "camera closer, farther"},
};

/// `head`, then `tail`.
Lines joined(Lines head, const Lines& tail) {
    // `head` is a copy taken by value, so growing it leaves the shared tables as they are and the
    // same tail can serve several of them.
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The pad's buttons by their face letters; the keys bound to the same buttons in brackets. The stick
// tanks differ only in how they drive.
const Lines kStickGunAndCamera = {
    {"Y  (Space)", "stop"},
    {"Left shoulder + right stick", "turret and gun", kTurret},
    {"Right shoulder", "fire", kGun},
    {"B  (Left Alt)", "gun sight: inset, full, off", kSight},
    {"Y + left stick", "zoom, tilt the gun sight", kSight},
    {"Right stick  (J L I K)", "orbit the camera"},
    {"X / A  (Left Shift / Ctrl)", "camera closer, farther"},
};
// Built at start-up from kStickGunAndCamera, so it has to stay below that table: objects of one
// source file are constructed from top to bottom, and a table moved above it would copy a list
// that does not exist yet.
const Lines kStick = joined({{"Left stick  or  WASD", "drive and steer"}}, kStickGunAndCamera);
const Lines kStickTrigger =
    joined({{"Right, left trigger", "forward, back"}, {"Left stick", "steer"}}, kStickGunAndCamera);
const Lines kTrigger = {
    {"Left, right trigger", "that track forward"},
    {"Left, right shoulder", "that track back"},
    {"Left stick", "turret and gun", kTurret},
    {"X  (Left Shift)", "fire", kGun},
    {"B  (Left Alt)", "gun sight: inset, full, off", kSight},
    {"Y + left stick", "zoom, tilt the gun sight", kSight},
    {"Right stick  (J L I K)", "orbit the camera"},
    {"A + left stick up, down", "camera closer, farther"},
};
const Lines kMouse = {
    {"W S", "speed up, slow down"},
    {"A D  /  Q E", "turn hard / gently"},
    {"X", "stop"},
    {"Middle button", "lock the turret on the pointer", kTurret},
    {"Left Shift", "free aim on, off", kTurret},
    {"Y  or  FIRE", "fire", kGun},
    {"SIGHT", "gun sight: inset, full, off", kSight},
    {"Wheel  /  F + wheel", "zoom, tilt the gun sight", kSight},
    {"Stick, bottom left", "orbit the camera"},
    {"Right button + wheel", "camera closer, farther"},
};
const Lines kAI = {
    {"(computer-driven)", "pick another tank to drive"},
};
const Lines kEveryTank = {
    {"V", "armour-piercing / high-explosive", kGun},
    {"Tab", "scene camera / chase camera"},
    {"1 - 5", "pick a tank"},
    {"Return  /  Backspace", "respawn the tank / restart"},
    {"F1", "hide this help"},
};

// Types 4 and 5 share one key table but keep separate names here. The -1 that update passes for
// "no tank" falls through to "no input".
const char* inputName(int inputType) {
    switch (inputType) {
    case 0: return "keyboard";
    case 1: return "stick";
    case 2: return "trigger";
    case 3: return "stick and trigger";
    case 4: return "mouse";
    case 5: return "easy mouse";
    case 10: return "computer";
    default: return "no input";
    }
}

/// "templates/tanks/Light_Tank" reads "Light Tank".
std::string vehicleName(const std::string& path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is taken
    // as the name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    // The suffix goes only when something stands before it: "Light_Tank.json" is cut from 15
    // characters to 10, while a bare ".json" stays as it is.
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) name.resize(name.size() - 5);
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

} // namespace

void Controls_Help_CS::describe(TypeInfo<Controls_Help_CS>& t) {
    t.field("Help_Panel", &Controls_Help_CS::Help_Panel, "The help panel, shown and sized here.");
    t.field("Title_Text", &Controls_Help_CS::Title_Text, "Text widget of the panel's title.");
    t.field("Keys_Text", &Controls_Help_CS::Keys_Text, "Text widget of the keys column.");
    t.field("Actions_Text", &Controls_Help_CS::Actions_Text, "Text widget of the actions column.");
    t.field("Hint", &Controls_Help_CS::Hint, "Widget shown while the panel is hidden.");
    t.field("Marker", &Controls_Help_CS::Marker, "Widget placed over the current tank.");
    t.field("Marker_Label", &Controls_Help_CS::Marker_Label, "Text widget of the marker.");
    t.field("Marker_Height", &Controls_Help_CS::Marker_Height, "Marker height above the main body. [Units: m]");
    t.field("Show_Help", &Controls_Help_CS::Show_Help, "The panel is shown; F1 flips it.");
}

// Each part found sets its own bit, so a tank with a cannon and a turret but no gun sight gives 1
// | 2 = 3. helpLines tests the lines of its tables against this value.
int Controls_Help_CS::equipmentOf(const GameObject& tank) {
    int equipment = 0;
    if (tank.getComponentInChildren<Cannon_Fire_CS>(true)) equipment |= Gun;
    if (tank.getComponentInChildren<Turret_Horizontal_CS>(true)) equipment |= Turret;
    if (tank.getComponentInChildren<Gun_Camera_CS>(true)) equipment |= Sight;
    return equipment;
}

// Writes the lines of the input type first and the shared ones after them, replacing whatever the
// two strings held. An unknown type has no table of its own and gets the shared lines alone.
void Controls_Help_CS::helpLines(int inputType, int equipment, std::string& keys, std::string& actions) {
    const Lines* own = nullptr;
    switch (inputType) {
    case 0: own = &kKeyboard; break;
    case 1: own = &kStick; break;
    case 2: own = &kTrigger; break;
    case 3: own = &kStickTrigger; break;
    case 4:
    case 5: own = &kMouse; break;
    case 10: own = &kAI; break;
    default: break;
    }
    keys.clear();
    actions.clear();
    auto add = [&](const Lines& lines) {
        for (const Line& line : lines) {
            // The line needs all its bits present. With equipment 3 a sight line is skipped, since
            // 4 & 3 is 0 and not 4; a line that needs 0 passes for every tank.
            if ((line.needs & equipment) != line.needs) continue;
            // The break goes before each line except the first, and into both strings at once.
            // That keeps row n of the keys beside row n of the actions and leaves no break at the
            // end, which the line count in fillTexts relies on.
            if (!keys.empty()) {
                keys += '\n';
                actions += '\n';
            }
            keys += line.key;
            actions += line.action;
        }
    };
    if (own) add(*own);
    add(kEveryTank);
}

void Controls_Help_CS::update() {
    const Input* input = engine().service<Input>();
    if (input && input->getKeyDown("f1")) Show_Help = !Show_Help;
    if (GameObject* panel = Help_Panel.get()) panel->setActive(Show_Help);
    if (GameObject* hint = Hint.get()) hint->setActive(!Show_Help);

    const Tank_ID_Control_CS* tank = currentTank(scene());
    // Having no tank reads as ID 0 and type -1. The shown ID starts at -1, so the first frame
    // differs even without a tank and the texts are filled in.
    const int id = tank ? tank->Tank_ID : 0;
    const int inputType = tank ? tank->Input_Type : -1;
    // The search below the tank is repeated only when the kept result is no longer fresh. Without
    // a tank the equipment is 0, which drops the lines that need a gun, turret or sight.
    if (!equipmentSearch.fresh(tank ? &tank->gameObject() : nullptr)) equipment = tank ? equipmentOf(tank->gameObject()) : 0;
    if (id != shownID || inputType != shownInputType || equipment != shownEquipment) {
        shownID = id;
        shownInputType = inputType;
        shownEquipment = equipment;
        fillTexts(id, inputType, equipment, tank ? vehicleName(tank->Prefab_Path) : std::string());
        shownScreenHeight = 0.0f; // lay out again
    }
    // The 0 set after a text change differs from any real window height, so new texts and a
    // resized window reach layout through this one test.
    if (screen().height != shownScreenHeight) {
        shownScreenHeight = screen().height;
        layout();
    }
}

void Controls_Help_CS::fillTexts(int tankID, int inputType, int equipment, const std::string& vehicle) {
    const std::string dot = "  \xC2\xB7  "; // a middle dot between the parts
    // Tank 2 with the vehicle "Light Tank" and input type 0 reads "Tank 2 · Light Tank ·
    // keyboard"; with no tank the vehicle part is left out and it reads "No tank · no input".
    std::string title = tankID > 0 ? "Tank " + std::to_string(tankID) : std::string("No tank");
    if (!vehicle.empty()) title += dot + vehicle;
    title += dot + inputName(inputType);
    setWidgetText(Title_Text.get(), title);
    std::string keys, actions;
    helpLines(inputType, equipment, keys, actions);
    // There is one break fewer than there are lines. A keyboard tank without gun, turret or sight
    // keeps 4 of its own lines and 4 shared ones: 7 breaks, 8 lines.
    lineCount = static_cast<int>(std::count(keys.begin(), keys.end(), '\n')) + 1;
    setWidgetText(Keys_Text.get(), keys);
    setWidgetText(Actions_Text.get(), actions);
    setWidgetText(Marker_Label.get(), tankID > 0 ? "TANK " + std::to_string(tankID) : std::string());
}

void Controls_Help_CS::layout() {
    // The columns are as tall as their lines (a line is as high as the font's size); the panel holds
    // the title, the columns and a margin.
    const float size = guideFontSize();
    const float line = size;
    setWidgetFontSize(Title_Text.get(), size + 1.0f);
    setWidgetFontSize(Keys_Text.get(), size);
    setWidgetFontSize(Actions_Text.get(), size);
    setWidgetFontSize(Marker_Label.get(), size - 1.0f);
    // With a font size of 20 and 13 lines the columns are 260 high, the title 20 + 14 = 34 and the
    // margin 14, so the panel is 260 + 34 + 28 = 322 high and 250 + 310 + 28 = 588 wide.
    const float columns = line * static_cast<float>(lineCount);
    const float titleHeight = line + size * 0.7f;
    const float margin = size * 0.7f;
    const float keysWidth = size * 12.5f, actionsWidth = size * 15.5f;
    if (RectTransform* panel = Help_Panel ? Help_Panel->getComponent<RectTransform>() : nullptr)
        panel->Size = Vec2(keysWidth + actionsWidth + 2.0f * margin, titleHeight + columns + 2.0f * margin);
    // Both columns get the same y and the same height, so their rows stay level; only x and width
    // differ. A missing widget is passed over.
    auto column = [&](GameObject* o, float x, float width) {
        if (RectTransform* r = o ? o->getComponent<RectTransform>() : nullptr) {
            r->Anchored_Position = Vec2(x, -(margin + titleHeight));
            r->Size = Vec2(width, columns);
        }
    };
    column(Keys_Text.get(), margin, keysWidth);
    column(Actions_Text.get(), margin + keysWidth, actionsWidth);
    if (RectTransform* r = Title_Text ? Title_Text->getComponent<RectTransform>() : nullptr) {
        r->Anchored_Position = Vec2(margin, -margin);
        r->Size = Vec2(keysWidth + actionsWidth, line);
    }
}

void Controls_Help_CS::lateUpdate() { placeMarker(); }

void Controls_Help_CS::placeMarker() {
    GameObject* marker = Marker.get();
    if (!marker) return;
    // After the cameras have moved this frame. In the tank's own views (chase camera, gun sight) the
    // player knows which tank is theirs, and a marker would sit in the line of fire.
    const Tank_ID_Control_CS* tank = currentTank(scene());
    const Camera* camera = Camera::main(scene());
    if (!bodySearch.fresh(tank ? &tank->gameObject() : nullptr))
        body = tank ? tank->gameObject().getComponentInChildren<Rigidbody>() : nullptr;
    bool show = tank && camera && body && !camera->transform().isChildOf(tank->transform());
    if (show) {
        const Vec3 p = camera->worldToScreenPoint(body->gameObject().transform().position() + Vec3(0, Marker_Height, 0));
        // A point behind the camera still projects to some x and y, so the depth decides whether
        // the marker may be shown.
        show = p.z > 0.0f;
        if (show) placeWidget(marker, Vec2(p.x, p.y));
    }
    // Switched on only after it has been placed, so the marker does not appear at an old position
    // first.
    marker->setActive(show);
}

TANKS_REGISTER_COMPONENT(Controls_Help_CS)

} // namespace Morvane::Drokka
