/*
 * Registers the tanks of a battle, pairs idle AI tanks with targets and applies the time and
 * physics settings. Receive_ID gives a tank its slot and builds a TankProp record, which the tank
 * shares with one of the two team lists; update matches these lists against each other at
 * intervals and passes key presses to Key_Check. Slots serve the choice of the current tank, while
 * the lists serve targeting, so a tank without a slot can still fight. Tanks must register after
 * awake, which empties the slots.
 */
#include "framework/Game_Controller_CS.h"

#include "ai/AI_CS.h"
#include "framework/MainBody_Setting_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/physics/PhysicsWorld.h"
#include "views/RC_Camera_CS.h"

#include <algorithm>

namespace Morvane::Drokka {

using namespace platform;

void Game_Controller_CS::describe(TypeInfo<Game_Controller_CS>& t) {
    t.field("Assign_Frequency", &Game_Controller_CS::Assign_Frequency, "Seconds between target assignments.");
    t.field("Time_Scale", &Game_Controller_CS::Time_Scale, "Time scale at start and after the reset key.");
    t.field("Gravity", &Game_Controller_CS::Gravity, "Vertical gravity. [Units: m/s^2]");
    t.field("Fixed_TimeStep", &Game_Controller_CS::Fixed_TimeStep, "Physics step. [Units: s]");
    t.field("RC_Cam_Script", &Game_Controller_CS::RC_Cam_Script, "The scene camera; it sets itself here when it starts.");
}

void Game_Controller_CS::awake() {
    gameObject().setTag("GameController");
    currentTimeScale = Time_Scale;
    engine().setTimeScale(currentTimeScale);
    if (PhysicsWorld* physics = scene().system<PhysicsWorld>()) {
        // The settings are copied, changed in two fields and written back whole, so the other
        // physics settings keep their values.
        PhysicsSettings settings = physics->settings();
        settings.gravity = {0.0f, Gravity, 0.0f};
        settings.sleepThreshold = 0.5f;
        physics->setSettings(settings);
    }
    engine().setFixedDeltaTime(Fixed_TimeStep);
    for (auto& slot : Operable_Tanks) slot.reset();
}

void Game_Controller_CS::Receive_ID(Tank_ID_Control_CS& topScript) {
    const int id = topScript.Tank_ID;
    // The range is tested before the slot is read, so a negative or too large ID never indexes the
    // table.
    if (id > 0 && id < static_cast<int>(Operable_Tanks.size()) && !Operable_Tanks[static_cast<size_t>(id)]) {
        Operable_Tanks[static_cast<size_t>(id)].reset(&topScript);
    } else if (id != 0) {
        // The wanted slot is taken (or outside the table): the first free one, else ID 0.
        topScript.Tank_ID = 0;
        // A tank asking for 3 while 1 and 3 are taken gets 2. With all ten slots taken it keeps ID
        // 0 but still joins its team below.
        for (size_t i = 1; i < Operable_Tanks.size(); ++i)
            if (!Operable_Tanks[i]) {
                Operable_Tanks[i].reset(&topScript);
                topScript.Tank_ID = static_cast<int>(i);
                break;
            }
    }
    auto prop = std::make_shared<TankProp>();
    Store_Components(topScript, *prop);
    topScript.Stored_TankProp = prop;
    // Any other Relationship puts the record in neither list, so that tank neither receives
    // targets here nor becomes one.
    if (topScript.Relationship == 1) hostileTanks.push_back(prop);
    else if (topScript.Relationship == 0) friendlyTanks.push_back(prop);
}

// Overwrites every reference in the record, so it serves respawns too. Without a main body, the
// body and AI references become null and Assign_Target skips the tank.
void Game_Controller_CS::Store_Components(Tank_ID_Control_CS& topScript, TankProp& prop) {
    prop.topScript.reset(&topScript);
    MainBody_Setting_CS* body = topScript.gameObject().getComponentInChildren<MainBody_Setting_CS>(true);
    prop.bodyScript.reset(body);
    prop.bodyTransform.reset(body ? &body->gameObject() : nullptr);
    prop.aiScript.reset(body ? body->gameObject().getComponentInChildren<AI_CS>(true) : nullptr);
}

void Game_Controller_CS::update() {
    if (assignCount > Assign_Frequency) {
        assignCount = 0.0f;
        Assign_Target(friendlyTanks, hostileTanks);
        Assign_Target(hostileTanks, friendlyTanks);
    } else {
        assignCount += time().deltaTime;
    }
    if (const Input* input = engine().service<Input>(); input && input->anyKeyDown()) Key_Check();
}

void Game_Controller_CS::Assign_Target(const std::vector<TankPropPtr>& teamA, const std::vector<TankPropPtr>& teamB) {
    for (const TankPropPtr& a : teamA) {
        AI_CS* ai = a->aiScript.get();
        GameObject* aBody = a->bodyTransform.get();
        if (!ai || !aBody || ai->No_Attack || ai->Detect_Flag) continue;
        // Also the outer limit: a target at 10000 or farther is not chosen, however large
        // Visibility_Radius is.
        float best = 10000.0f;
        TankPropPtr choice;
        for (const TankPropPtr& b : teamB) {
            GameObject* bBody = b->bodyTransform.get();
            if (!bBody || bBody->topmost().compareTag("Finish")) continue;
            const float d = glm::distance(aBody->transform().position(), bBody->transform().position());
            // The ray is cast only for a candidate nearer than the best so far; the earlier of two
            // equally near ones wins.
            if (d < best && d < ai->Visibility_Radius && ai->RayCast_Check(b)) {
                choice = b;
                best = d;
            }
        }
        if (choice) ai->Set_Target(choice);
    }
}

void Game_Controller_CS::Key_Check() {
    const Input* input = engine().service<Input>();
    if (!input) return;
    static const char* const digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    static const char* const keypad[] = {"keypad 1", "keypad 2", "keypad 3", "keypad 4", "keypad 5",
                                         "keypad 6", "keypad 7", "keypad 8", "keypad 9", "keypad 0"};
    // The first match ends the check: with 2 and 5 pressed in one frame tank 2 is chosen, and the
    // time and reload keys are not looked at.
    for (int i = 0; i < 10; ++i)
        if (input->getKeyDown(keypad[i]) || input->getKeyDown(digits[i])) {
            Cast_Current_ID(i + 1); // the 0 key picks tank 10
            return;
        }
    if (input->getKeyDown("keypad +")) Set_TimeScale(0.5f);
    else if (input->getKeyDown("keypad -")) Set_TimeScale(-0.5f);
    else if (input->getKeyDown("keypad enter")) Set_TimeScale(0.0f);
    else if (input->getKeyDown("backspace")) engine().reloadScene();
}

void Game_Controller_CS::Cast_Current_ID(int tempID) {
    if (tempID < 0 || tempID >= static_cast<int>(Operable_Tanks.size())) return;
    // Choosing an empty slot leaves the current tank in control. ID 0 passes the range test but
    // stops here, since slot 0 is never filled.
    if (!Operable_Tanks[static_cast<size_t>(tempID)]) return;
    currentID = tempID;
    for (auto& slot : Operable_Tanks)
        if (Tank_ID_Control_CS* tank = slot.get())
            scene().broadcastMessage(tank->gameObject(), "Receive_Current_ID", currentID);
    // After the tanks, so that the scene camera can switch off the chase camera that just turned on.
    if (RC_Camera_CS* rc = RC_Cam_Script.get()) rc->Receive_Current_ID(currentID);
}

void Game_Controller_CS::Set_TimeScale(float value) {
    // Zero means reset, not "no change". From 1.0, two steps of -0.5 reach 0, and a third stays
    // there.
    if (value != 0.0f) currentTimeScale = std::clamp(currentTimeScale + value, 0.0f, 10.0f);
    else currentTimeScale = Time_Scale;
    engine().setTimeScale(currentTimeScale);
}

void Game_Controller_CS::ReSpawn_ReSetting(const TankPropPtr& storedTankProp) {
    if (!storedTankProp) return;
    Tank_ID_Control_CS* top = storedTankProp->topScript.get();
    if (!top) return;
    auto& list = top->Relationship != 0 ? hostileTanks : friendlyTanks;
    const auto it = std::find(list.begin(), list.end(), storedTankProp);
    if (it == list.end()) return;
    // The record is refilled in place rather than replaced, so everyone who shares the pointer
    // sees the new body and AI.
    Store_Components(*top, **it);
    top->Stored_TankProp = *it;
    // The comparison in update is strict, so the next frame only adds its time and the one after
    // it assigns: 3.0, then 3.02, then targets.
    assignCount = Assign_Frequency;
}

// False only when the current tank was removed and no other slot is filled; a null record counts
// as done.
bool Game_Controller_CS::Remove_Tank(const TankPropPtr& storedTankProp) {
    if (!storedTankProp) return true;
    Tank_ID_Control_CS* top = storedTankProp->topScript.get();
    const int id = top ? top->Tank_ID : 0;
    if (id > 0 && id < static_cast<int>(Operable_Tanks.size()) && Operable_Tanks[static_cast<size_t>(id)])
        Operable_Tanks[static_cast<size_t>(id)].reset();
    auto& list = top && top->Relationship != 0 ? hostileTanks : friendlyTanks;
    list.erase(std::remove(list.begin(), list.end(), storedTankProp), list.end());
    // The slot was emptied above, so the search cannot pick the removed tank again. Removing
    // current tank 2 while 1 and 4 remain hands control to 1.
    if (id != currentID) return true;
    for (size_t i = 1; i < Operable_Tanks.size(); ++i)
        if (Operable_Tanks[i]) {
            Cast_Current_ID(static_cast<int>(i));
            return true;
        }
    return false;
}

TANKS_REGISTER_COMPONENT(Game_Controller_CS)

} // namespace Morvane::Drokka
