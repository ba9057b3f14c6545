/*
 * Drives a tank's life from its root object, which stays in place while a respawn replaces the
 * parts below it. At start the settings are fixed first, from an enclosing level event if there is
 * one, then the game controller registers the tank, and only then are the values broadcast to the
 * parts. When the main body breaks, an AI tank goes into a timed respawn or removal, while the
 * player asks for a respawn by key. Both respawn paths end in ReSpawn, which swaps the root's
 * children for those of a fresh template instance and broadcasts the settings again.
 */
#include "framework/Tank_ID_Control_CS.h"

#include "framework/Game_Controller_CS.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "scenario/Event_Controller_CS.h"
#include "scenario/UI_PosMarker_Control_CS.h"

#include <cmath>

namespace Morvane::Drokka {

using namespace platform;

namespace {

/// Whether a component of the named type lies on `o` or below it. The AI driver is looked up by name
/// so that the identity works the same before and after that type exists.
bool hasComponentNamed(const GameObject& o, std::string_view type) {
    // The name must match exactly, so a type derived from the named one does not count.
    for (const auto& c : o.components())
        if (c->type().name() == type) return true;
    for (const GameObject* child : o.children())
        if (hasComponentNamed(*child, type)) return true;
    return false;
}

/// The nearest enclosing event controller of a tank placed or spawned under a level event.
Event_Controller_CS* enclosingEventController(const GameObject& root) {
    // The search begins at the parent, so a top-level tank has no event.
    return root.parent() ? root.parent()->getComponentInParent<Event_Controller_CS>(true) : nullptr;
}

} // namespace

void Tank_ID_Control_CS::describe(TypeInfo<Tank_ID_Control_CS>& t) {
    t.field("Tank_ID", &Tank_ID_Control_CS::Tank_ID, "0 to 10; 0: never current.");
    t.field("Relationship", &Tank_ID_Control_CS::Relationship, "0 the player's side, 1 hostile.");
    t.field("ReSpawn_Times", &Tank_ID_Control_CS::ReSpawn_Times, "Respawns left.");
    t.field("Attack_Multiplier", &Tank_ID_Control_CS::Attack_Multiplier, "Multiplies shell hit energy.");
    t.field("Input_Type", &Tank_ID_Control_CS::Input_Type, "Where commands come from.");
    t.field("Turn_Type", &Tank_ID_Control_CS::Turn_Type, "0 easy, 1 classic.");
    t.field("Marker_Name", &Tank_ID_Control_CS::Marker_Name, "Object that draws position markers.");
    t.field("ReSpawn_Flag", &Tank_ID_Control_CS::ReSpawn_Flag, "Respawning is allowed.");
    t.field("Prefab_Path", &Tank_ID_Control_CS::Prefab_Path, "Template the tank respawns from.");
    t.field("WayPoint_Pack", &Tank_ID_Control_CS::WayPoint_Pack, "AI: patrol waypoints.");
    t.field("Patrol_Type", &Tank_ID_Control_CS::Patrol_Type, "AI setting.");
    t.field("Follow_Target", &Tank_ID_Control_CS::Follow_Target, "AI setting.");
    t.field("No_Attack", &Tank_ID_Control_CS::No_Attack, "AI setting.");
    t.field("Visibility_Radius", &Tank_ID_Control_CS::Visibility_Radius, "AI setting. [Units: m]");
    t.field("Approach_Distance", &Tank_ID_Control_CS::Approach_Distance, "AI setting. [Units: m]");
    t.field("OpenFire_Distance", &Tank_ID_Control_CS::OpenFire_Distance, "AI setting. [Units: m]");
    t.field("Lost_Count", &Tank_ID_Control_CS::Lost_Count, "AI setting. [Units: s]");
    t.field("Face_Enemy", &Tank_ID_Control_CS::Face_Enemy, "AI setting.");
    t.field("Face_Offest_Angle", &Tank_ID_Control_CS::Face_Offest_Angle, "AI setting. [Units: degrees]");
    t.field("AI_State_Text", &Tank_ID_Control_CS::AI_State_Text, "AI setting: the AI state text.");
    t.field("Tank_Name", &Tank_ID_Control_CS::Tank_Name, "AI setting: the name in that text.");
    t.field("ReSpawn_Interval", &Tank_ID_Control_CS::ReSpawn_Interval, "Seconds to an AI respawn.");
    t.field("Remove_Time", &Tank_ID_Control_CS::Remove_Time, "Seconds to an AI wreck's removal; inf: never.");
    t.field("Is_Current", &Tank_ID_Control_CS::Is_Current, "Published: this is the player's tank.");
    // Messages find their handler by this string: Send_Settings broadcasts the same spelling, so
    // the two must change together.
    t.handler("Receive_Current_ID", &Tank_ID_Control_CS::Receive_Current_ID);
    t.handler("MainBodyBroken_Linkage", &Tank_ID_Control_CS::MainBodyBroken_Linkage);
    t.routine("Auto_ReSpawn", &Tank_ID_Control_CS::Auto_ReSpawn);
    t.routine("Remove_Tank", &Tank_ID_Control_CS::Remove_Tank);
    t.method("ReSpawn", &Tank_ID_Control_CS::ReSpawn);
}

void Tank_ID_Control_CS::awake() {
    thisTransform = &transform();
    // A tank placed under an event object stays there; any other tank becomes a top-level object.
    if (!enclosingEventController(gameObject()) && thisTransform->parent()) thisTransform->setParent(nullptr, true);
}

void Tank_ID_Control_CS::start() {
    // The event's values must be in place before Set_Tag reads Relationship and before the
    // controller reads the tank's ID. The first six are taken over unconditionally; the AI
    // settings keep the tank's own values unless OverWrite_Flag is set.
    if (const Event_Controller_CS* event = enclosingEventController(gameObject())) {
        Tank_ID = event->Tank_ID;
        Relationship = event->Relationship;
        ReSpawn_Times = event->ReSpawn_Times;
        Attack_Multiplier = event->Attack_Multiplier;
        Input_Type = event->Input_Type;
        Turn_Type = event->Turn_Type;
        if (event->OverWrite_Flag) {
            WayPoint_Pack = event->WayPoint_Pack;
            Patrol_Type = event->Patrol_Type;
            Follow_Target = event->Follow_Target;
            No_Attack = event->No_Attack;
            Visibility_Radius = event->Visibility_Radius;
            Approach_Distance = event->Approach_Distance;
            OpenFire_Distance = event->OpenFire_Distance;
            Lost_Count = event->Lost_Count;
            Face_Enemy = event->Face_Enemy;
            Face_Offest_Angle = event->Face_Offest_Angle;
            AI_State_Text = event->AI_State_Text;
            Tank_Name = event->Tank_Name;
            ReSpawn_Interval = event->ReSpawn_Interval;
            Remove_Time = event->Remove_Time;
        }
    }
    Set_Tag();
    if (GameObject* controllerObject = scene().findWithTag("GameController"))
        controllerScript.reset(controllerObject->getComponent<Game_Controller_CS>());
    // Registration fills Stored_TankProp and may change Tank_ID, so the marker and the broadcast
    // below have to come after it.
    if (Game_Controller_CS* controller = controllerScript.get()) controller->Receive_ID(*this);
    else log::error("There is no 'Game_Controller' in the scene.");
    if (!Marker_Name.empty()) {
        if (GameObject* markerObject = scene().find(Marker_Name)) {
            auto* marker = markerObject->getComponent<UI_PosMarker_Control_CS>();
            // Tanks that name the same object share one marker component: the first adds it if it
            // is absent, and later ones find it.
            if (!marker) marker = markerObject->addComponent<UI_PosMarker_Control_CS>();
            marker->Create_PosMarker(Stored_TankProp);
        } else {
            log::warning(Marker_Name + " cannot be found in the scene.");
        }
    }
    Send_Settings();
}

// For a tank that awake made top-level, the topmost object is the tank itself; under an event it
// is the top of the event's tree.
void Tank_ID_Control_CS::Set_Tag() { gameObject().topmost().setTag(Relationship == 0 ? "Player" : "Untagged"); }

void Tank_ID_Control_CS::Send_Settings() {
    // The presence of a driver decides, not the configured value: a tank set to 4 that carries an
    // AI_CS becomes 10, and one set to 10 without a driver falls back to 4. MainBodyBroken_Linkage
    // relies on this to tell AI tanks from the player's.
    if (hasComponentNamed(gameObject(), "AI_CS")) Input_Type = 10;
    else if (Input_Type == 10) Input_Type = 4;
    GameObject& root = gameObject();
    scene().broadcastMessage(root, "Set_Input_Type", Input_Type);
    if (Input_Type == 0 || Input_Type == 1 || Input_Type == 5) scene().broadcastMessage(root, "Set_Turn_Type", Turn_Type);
    scene().broadcastMessage(root, "Set_Tank_ID", Tank_ID);
    // The last ID received is repeated here because parts made by a respawn were not there when it
    // was first announced.
    scene().broadcastMessage(root, "Receive_Current_ID", currentID);
}

void Tank_ID_Control_CS::update() {
    // Respawning by key is for the current tank only, and stops once the count is used up or a
    // failed template load has cleared the flag.
    if (!Is_Current || !ReSpawn_Flag || ReSpawn_Times <= 0) return;
    const Input* input = engine().service<Input>();
    if (input && input->getKeyDown("return")) ReSpawn();
}

void Tank_ID_Control_CS::Receive_Current_ID(int id) {
    // Kept for Send_Settings, which passes it on to new parts. With Tank_ID 2, an id of 2 makes
    // this tank current and an id of 3 ends that.
    currentID = id;
    Is_Current = id == Tank_ID;
}

void Tank_ID_Control_CS::ReSpawn() {
    ContentError error;
    // The template is loaded before anything is removed, so a failed load leaves the existing
    // parts standing and costs no respawn.
    const auto templ = Prefab_Path.empty() ? nullptr : engine().content().loadTemplate(Prefab_Path, error);
    if (!templ) {
        // Neither the key nor the automatic respawn tries again.
        ReSpawn_Flag = false;
        log::warning("'" + gameObject().path() + "' cannot respawn: " +
                     (Prefab_Path.empty() ? std::string("its 'Prefab_Path' is empty") : error.message()));
        return;
    }
    --ReSpawn_Times;
    Transform& root = transform();
    const int count = root.childCount();
    // Each removal moves the next child to index 0. The number of passes is fixed beforehand, so
    // the loop ends even if a child refuses to go.
    for (int i = 0; i < count && root.childCount() > 0; ++i) scene().removeImmediate(root.child(0)->gameObject());
    if (root.childCount() != 0) return;
    // Puts the side's tag back over the "Finish" that the destruction set.
    Set_Tag();
    GameObject* instance = engine().content().instantiate(scene(), *templ, root.position(), root.rotation());
    if (!instance) return;
    const int parts = instance->transform().childCount();
    // Only the template's children are wanted. Moving one out shortens the instance's list, hence
    // the count taken beforehand and the constant index 0. The emptied instance root is then
    // removed with whatever components it carried, so this identity and its settings stay in
    // force.
    for (int i = 0; i < parts; ++i) instance->transform().child(0)->setParent(&root, true);
    scene().removeImmediate(*instance);
    // The new parts hold only template values until this broadcast, which also checks again
    // whether an AI driver is present.
    Send_Settings();
    if (Game_Controller_CS* controller = controllerScript.get()) controller->ReSpawn_ReSetting(Stored_TankProp);
}

void Tank_ID_Control_CS::MainBodyBroken_Linkage() {
    gameObject().topmost().setTag("Finish");
    if (Input_Type != 10) return; // a player's wreck is neither respawned nor removed
    // Respawning takes precedence over removal. With ReSpawn_Times at 1, the first destruction
    // respawns the tank and brings the count to 0, so the second one leads to Remove_Tank. A
    // Remove_Time of positive infinity starts no routine and the wreck stays.
    if (ReSpawn_Flag && ReSpawn_Times > 0) startRoutine(Auto_ReSpawn());
    else if (!(std::isinf(Remove_Time) && Remove_Time > 0)) startRoutine(Remove_Tank(Remove_Time));
}

Routine Tank_ID_Control_CS::Auto_ReSpawn() {
    co_await waitSeconds(ReSpawn_Interval);
    ReSpawn();
}

Routine Tank_ID_Control_CS::Remove_Tank(float count) {
    co_await waitSeconds(count);
    Game_Controller_CS* controller = controllerScript.get();
    // Without a controller nobody keeps the last operable tank, so the tank simply goes.
    if (!controller || controller->Remove_Tank(Stored_TankProp)) scene().remove(gameObject());
}

TANKS_REGISTER_COMPONENT(Tank_ID_Control_CS)

} // namespace Morvane::Drokka
