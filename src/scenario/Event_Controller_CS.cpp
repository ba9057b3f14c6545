/*
 * Waits for a trigger (elapsed time, destroyed tanks or a tank entering a volume) and then carries
 * out one action, such as spawning a tank, showing a message or changing the AI of other tanks.
 * Start-up pads the lists, resolves the tanks to their top objects and sets isPrepared when the
 * event can work. While that flag is set, update tests the time and destruction triggers and
 * Detect_Collider handles the volume. The triggers lead to Start_Event, which deletes or enables
 * other events before its own action. Clearing isPrepared before that call matters, because some
 * actions read it to decide whether this event is finished.
 */
#include "scenario/Event_Controller_CS.h"

#include "ai/AI_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "gunnery/Artillery_Fire_CS.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/store/KeyValueStore.h"
#include "scenario/Trigger_Collider_CS.h"
#include "scenario/UI_Text_Control_CS.h"
#include "shell/GameManager.h"

#include <algorithm>

namespace Morvane::Drokka {

using namespace platform;

namespace {

/// Whether the destroyed tank below `root` will still come back.
bool hasRespawnsLeft(const GameObject& root) {
    // A tank without an identity is treated as not coming back, so destructionAnd accepts its
    // wreck as final.
    const auto* id = root.getComponentInChildren<Tank_ID_Control_CS>(true);
    return id && id->ReSpawn_Times > 0;
}

/// Design data sometimes lists fewer slots than its length field says; the missing ones are empty.
template <class T> void padTo(std::vector<T>& array, int length) {
    // The list only grows: a length of 3 with two entries adds one empty slot, while a length of 0
    // or less, or a longer list, changes nothing. Code that walks these lists therefore has to
    // expect empty entries.
    if (length > 0 && array.size() < static_cast<size_t>(length)) array.resize(static_cast<size_t>(length));
}

/// The ten behaviour settings of a tank's event or identity take an AI-settings event's replacements.
template <class Holder> void takeNewBehaviour(Holder& to, const Event_Controller_CS& from) {
    // Events and tank identities name these fields alike, which lets one template serve both; a
    // setting added here has to exist in both types. All ten are overwritten, including those the
    // AI-settings event left at their defaults.
    to.WayPoint_Pack = from.New_WayPoint_Pack;
    to.Patrol_Type = from.New_Patrol_Type;
    to.Follow_Target = from.New_Follow_Target;
    to.No_Attack = from.New_No_Attack;
    to.Visibility_Radius = from.New_Visibility_Radius;
    to.Approach_Distance = from.New_Approach_Distance;
    to.OpenFire_Distance = from.New_OpenFire_Distance;
    to.Lost_Count = from.New_Lost_Count;
    to.Face_Enemy = from.New_Face_Enemy;
    to.Face_Offest_Angle = from.New_Face_Offest_Angle;
}

} // namespace

void Event_Controller_CS::describe(TypeInfo<Event_Controller_CS>& t) {
    using E = Event_Controller_CS;
    t.field("Trigger_Type", &E::Trigger_Type, "0 timer, 1 destruction, 2 trigger volume.");
    t.field("Trigger_Time", &E::Trigger_Time, "Timer: seconds from start-up to firing.");
    t.field("Trigger_Setting_Type", &E::Trigger_Setting_Type, "Volume: 0 listed tanks, 1 any hostile, 2 any friendly.");
    t.field("Trigger_Num", &E::Trigger_Num, "Design-time length of Trigger_Tanks.");
    t.field("Trigger_Tanks", &E::Trigger_Tanks, "The trigger tanks.");
    t.field("Operator_Type", &E::Operator_Type, "0 AND, 1 OR.");
    t.field("All_Trigger_Flag", &E::All_Trigger_Flag, "AND: all trigger tanks are needed.");
    t.field("Necessary_Num", &E::Necessary_Num, "AND without All_Trigger_Flag: how many are needed.");
    t.field("Trigger_Collider_Script", &E::Trigger_Collider_Script, "The trigger volume.");
    t.field("Useless_Event_Num", &E::Useless_Event_Num, "Design-time length of Useless_Events.");
    t.field("Useless_Events", &E::Useless_Events, "Events deleted when this fires.");
    t.field("Disabled_Event_Num", &E::Disabled_Event_Num, "Design-time length of Disabled_Events.");
    t.field("Disabled_Events", &E::Disabled_Events, "Disabled events enabled when this fires.");
    t.field("Event_Type", &E::Event_Type, "0 spawn, 1 message, 2 AI settings, 3 remove, 4 artillery, 10 delete.");
    t.field("Event_Text", &E::Event_Text, "Message: the text widget.");
    t.field("Event_Message", &E::Event_Message, "Message: the text.");
    t.field("Event_Message_Color", &E::Event_Message_Color, "Message: its colour.");
    t.field("Event_Message_Time", &E::Event_Message_Time, "Message: seconds held.");
    t.field("Prefab_Object", &E::Prefab_Object, "Spawn: the tank template.");
    t.field("Tank_ID", &E::Tank_ID, "Identity of the tanks below.");
    t.field("Relationship", &E::Relationship, "Identity of the tanks below.");
    t.field("ReSpawn_Times", &E::ReSpawn_Times, "Identity of the tanks below.");
    t.field("Attack_Multiplier", &E::Attack_Multiplier, "Identity of the tanks below.");
    t.field("Input_Type", &E::Input_Type, "Identity of the tanks below.");
    t.field("Turn_Type", &E::Turn_Type, "Identity of the tanks below.");
    t.field("OverWrite_Flag", &E::OverWrite_Flag, "Also hand down the AI, name and respawn settings.");
    t.field("WayPoint_Pack", &E::WayPoint_Pack, "AI setting.");
    t.field("Patrol_Type", &E::Patrol_Type, "AI setting.");
    t.field("Follow_Target", &E::Follow_Target, "AI setting.");
    t.field("No_Attack", &E::No_Attack, "AI setting.");
    t.field("Visibility_Radius", &E::Visibility_Radius, "AI setting. [Units: m]");
    t.field("Approach_Distance", &E::Approach_Distance, "AI setting. [Units: m]");
    t.field("OpenFire_Distance", &E::OpenFire_Distance, "AI setting. [Units: m]");
    t.field("Lost_Count", &E::Lost_Count, "AI setting. [Units: s]");
    t.field("Face_Enemy", &E::Face_Enemy, "AI setting.");
    t.field("Face_Offest_Angle", &E::Face_Offest_Angle, "AI setting. [Units: degrees]");
    t.field("AI_State_Text", &E::AI_State_Text, "AI setting: the state text.");
    t.field("Tank_Name", &E::Tank_Name, "AI setting: the name in it.");
    t.field("ReSpawn_Interval", &E::ReSpawn_Interval, "Respawn setting. [Units: s]");
    t.field("Remove_Time", &E::Remove_Time, "Respawn setting. [Units: s]");
    t.field("Trigger_Itself_Flag", &E::Trigger_Itself_Flag, "Act on the triggering tank.");
    t.field("Target_Num", &E::Target_Num, "Design-time length of Target_Tanks.");
    t.field("Target_Tanks", &E::Target_Tanks, "The tanks acted on.");
    t.field("New_WayPoint_Pack", &E::New_WayPoint_Pack, "Replacement AI setting.");
    t.field("New_Patrol_Type", &E::New_Patrol_Type, "Replacement AI setting.");
    t.field("New_Follow_Target", &E::New_Follow_Target, "Replacement AI setting.");
    t.field("New_No_Attack", &E::New_No_Attack, "Replacement AI setting.");
    t.field("New_Visibility_Radius", &E::New_Visibility_Radius, "Replacement AI setting. [Units: m]");
    t.field("New_Approach_Distance", &E::New_Approach_Distance, "Replacement AI setting. [Units: m]");
    t.field("New_OpenFire_Distance", &E::New_OpenFire_Distance, "Replacement AI setting. [Units: m]");
    t.field("New_Lost_Count", &E::New_Lost_Count, "Replacement AI setting. [Units: s]");
    t.field("New_Face_Enemy", &E::New_Face_Enemy, "Replacement AI setting.");
    t.field("New_Face_Offest_Angle", &E::New_Face_Offest_Angle, "Replacement AI setting. [Units: degrees]");
    t.field("Renew_ReSpawn_Times_Flag", &E::Renew_ReSpawn_Times_Flag, "Also set the tanks' respawns left.");
    t.field("New_ReSpawn_Times", &E::New_ReSpawn_Times, "Their new respawns left.");
    t.field("Artillery_Script", &E::Artillery_Script, "Artillery: the battery.");
    t.field("Artillery_Target", &E::Artillery_Target, "Artillery: the target.");
    t.field("Artillery_Num", &E::Artillery_Num, "Artillery: number of shells.");
    t.method("Start_Event", &E::Start_Event);
}

// Start-up ------------------------------------------------------------------------------------------

void Event_Controller_CS::awake() {
    // Events sit at the top level, so that hiding or deleting what they were placed under leaves them.
    if (transform().parent()) transform().setParent(nullptr, true);
    // The padding happens before start walks the trigger and target lists.
    padTo(Trigger_Tanks, Trigger_Num);
    padTo(Useless_Events, Useless_Event_Num);
    padTo(Disabled_Events, Disabled_Event_Num);
    padTo(Target_Tanks, Target_Num);
}

// The first switch looks at what the trigger needs, the second at what the action needs. An event
// that is not prepared ignores its trigger, though Start_Event can still be called directly.
void Event_Controller_CS::start() {
    switch (Trigger_Type) {
    case 0: isPrepared = true; break;
    case 1: isPrepared = Set_Transforms(Trigger_Tanks); break;
    case 2:
        if (Trigger_Collider_CS* volume = Trigger_Collider_Script.get()) {
            // The volume has to know this event, because tanks that enter arrive through
            // Detect_Collider; update has no branch for trigger type 2.
            volume->Get_Event_Controller(this);
            // Types 1 and 2 accept tanks by their tag and need no list. Type 0 needs at least one
            // listed tank, and the call also turns the entries into top objects, which the later
            // comparison depends on.
            isPrepared = Trigger_Setting_Type == 1 || Trigger_Setting_Type == 2 ||
                         (Trigger_Setting_Type == 0 && Set_Transforms(Trigger_Tanks));
        }
        break;
    default: break;
    }
    switch (Event_Type) {
    case 0:
        if (Prefab_Object.empty()) isPrepared = false;
        break;
    case 1:
        if (GameObject* text = Event_Text.get()) {
            auto* display = text->getComponent<UI_Text_Control_CS>();
            // A display already on the widget is reused, so several message events can share one
            // text widget without stacking up components on it.
            Text_Script.reset(display ? display : text->addComponent<UI_Text_Control_CS>());
        } else {
            isPrepared = false;
        }
        break;
    case 2:
    case 3:
        // With Trigger_Itself_Flag set an empty list is no obstacle, since a volume trigger puts
        // the entering tank into it just before firing.
        if (!Trigger_Itself_Flag) isPrepared = Set_Transforms(Target_Tanks);
        break;
    case 4:
        if (!Artillery_Script || !Artillery_Target) isPrepared = false;
        break;
    default: break;
    }
}

// Swaps each entry for the topmost object above it, so an entry that names a part of a tank ends
// up naming the whole tank. The volume triggers compare these entries with the entering root by
// address, and the component searches start from them. Empty entries stay empty; the result is
// true when at least one entry was filled.
bool Event_Controller_CS::Set_Transforms(std::vector<Ref<GameObject>>& array) {
    bool any = false;
    for (Ref<GameObject>& entry : array)
        if (GameObject* o = entry.get()) {
            entry.reset(&o->topmost());
            any = true;
        }
    return any;
}

// Triggers ------------------------------------------------------------------------------------------

void Event_Controller_CS::update() {
    // An event that has fired and cleared the flag stays quiet here until its object is removed.
    if (!isPrepared) return;
    if (Trigger_Type == 0) timer();
    else if (Trigger_Type == 1 && Operator_Type == 0) destructionAnd();
    else if (Trigger_Type == 1 && Operator_Type == 1) destructionOr();
}

void Event_Controller_CS::timer() {
    // Time adds up only in frames where the event is armed and updated. With a Trigger_Time of 2
    // and frames of 0.5 s it fires in the fourth frame, and a sum of 1.999995 would be enough as
    // well.
    currentTime += time().deltaTime;
    // A hair of slack, so that the rounding of many frame times cannot put the firing a frame late.
    if (Trigger_Time <= currentTime + 1e-5f) {
        currentTime = 0.0f;
        // Cleared before firing: Change_AI_Settings and Remove_Tank delete the event only when
        // they find this flag unset.
        isPrepared = false;
        Start_Event();
    }
}

// Looks at the whole list afresh each frame, with "Finish" as the tag of a wreck. With
// All_Trigger_Flag one tank still alive ends the check at once; otherwise the wrecks are counted
// against Necessary_Num, so 2 of 3 listed tanks can be enough.
void Event_Controller_CS::destructionAnd() {
    int finished = 0;
    bool waitForRespawn = false;
    for (const Ref<GameObject>& entry : Trigger_Tanks) {
        const GameObject* tank = entry.get();
        // An empty entry neither holds the event back nor adds to the count.
        if (!tank) continue;
        if (!tank->compareTag("Finish")) {
            if (All_Trigger_Flag) return;
            continue;
        }
        ++finished;
        // A single wreck with respawns left holds the whole event back, even when enough others
        // are finished, so the loop has to see every entry before deciding.
        if (hasRespawnsLeft(*tank)) waitForRespawn = true;
    }
    if (!All_Trigger_Flag && finished < Necessary_Num) return;
    if (waitForRespawn) return; // a tank that comes back counts after its last life
    isPrepared = false;
    Start_Event();
}

void Event_Controller_CS::destructionOr() {
    // The first wreck with no respawns left fires the event, and the return keeps a second wreck
    // in the same frame from firing it again.
    for (const Ref<GameObject>& entry : Trigger_Tanks) {
        const GameObject* tank = entry.get();
        if (!tank || !tank->compareTag("Finish")) continue;
        // A wreck without an identity cannot say whether it comes back, so it never counts.
        const auto* id = tank->getComponentInChildren<Tank_ID_Control_CS>(true);
        if (id && id->ReSpawn_Times == 0) {
            isPrepared = false;
            Start_Event();
            return;
        }
    }
}

// Entry point for the trigger volume. For listed tanks, root has to be the tank's topmost object,
// because that is what Set_Transforms stored. Operator_Type matters only for listed tanks; the two
// tag settings ignore it.
void Event_Controller_CS::Detect_Collider(GameObject* root) {
    if (!isPrepared || !root) return;
    if (Trigger_Setting_Type == 2) anyTank(root, true);
    else if (Trigger_Setting_Type == 1) anyTank(root, false);
    else if (Trigger_Setting_Type == 0 && Operator_Type == 0) volumeAnd(root);
    else if (Trigger_Setting_Type == 0 && Operator_Type == 1) volumeOr(root);
}

void Event_Controller_CS::volumeAnd(GameObject* root) {
    // An arrival is remembered by emptying the tank's slot, so a tank that leaves and enters again
    // is no longer found and does not count twice. With three tanks listed, All_Trigger_Flag off
    // and Necessary_Num 2, the second arrival fires the event.
    auto it = std::find_if(Trigger_Tanks.begin(), Trigger_Tanks.end(), [&](const Ref<GameObject>& e) { return e.get() == root; });
    if (it == Trigger_Tanks.end()) return;
    it->reset(); // this one has arrived
    const auto arrived = std::count_if(Trigger_Tanks.begin(), Trigger_Tanks.end(), [](const Ref<GameObject>& e) { return !e; });
    const bool fire = All_Trigger_Flag ? arrived == static_cast<long>(Trigger_Tanks.size()) : arrived >= Necessary_Num;
    if (!fire) return;
    isPrepared = false;
    Start_Event();
}

void Event_Controller_CS::volumeOr(GameObject* root) {
    auto it = std::find_if(Trigger_Tanks.begin(), Trigger_Tanks.end(), [&](const Ref<GameObject>& e) { return e.get() == root; });
    if (it == Trigger_Tanks.end()) return;
    // Disarmed for the ordinary case, where the first listed tank to enter settles it. When the
    // event acts on the entering tank itself, it is armed again as long as other slots are filled.
    // With two tanks listed, the first entry leaves the event alive for the second, and the second
    // lets it be deleted.
    isPrepared = false;
    if ((Event_Type == 2 || Event_Type == 3) && Trigger_Itself_Flag) {
        targetTheTrigger(root);
        it->reset();
        // Each listed tank fires the event once.
        isPrepared = std::any_of(Trigger_Tanks.begin(), Trigger_Tanks.end(), [](const Ref<GameObject>& e) { return bool(e); });
    }
    Start_Event();
}

// One test serves both settings: a root tagged "Player" passes when friendly is true, a root with
// another tag when it is false.
void Event_Controller_CS::anyTank(GameObject* root, bool friendly) {
    // Wrecks are tagged "Finish", so they count as not friendly.
    if (root->compareTag("Player") != friendly) return;
    // This has to come first, because Start_Event works on whatever Target_Tanks holds at that
    // moment.
    targetTheTrigger(root);
    Start_Event(); // stays armed: every entering tank fires it again
}

void Event_Controller_CS::targetTheTrigger(GameObject* root) {
    if ((Event_Type != 2 && Event_Type != 3) || !Trigger_Itself_Flag) return;
    // Only slot 0 is replaced, and a list without slots gets one. Further entries stay in the list
    // and are acted on as well.
    if (Target_Tanks.empty()) Target_Tanks.resize(1);
    Target_Tanks[0].reset(root);
}

// Firing --------------------------------------------------------------------------------------------

void Event_Controller_CS::Start_Event() {
    // The other events are dealt with before the action, and each reference is cleared once used,
    // so an event that fires repeatedly does this work only the first time. The whole object of a
    // useless event goes, not just its component.
    for (Ref<Event_Controller_CS>& useless : Useless_Events) {
        if (Event_Controller_CS* e = useless.get()) scene().remove(e->gameObject());
        useless.reset();
    }
    // Enabling does not fire the waiting event; its own trigger still has to be met.
    for (Ref<Event_Controller_CS>& waiting : Disabled_Events) {
        if (Event_Controller_CS* e = waiting.get()) e->setEnabled(true);
        waiting.reset();
    }
    switch (Event_Type) {
    case 0: Spawn_Tank(); break;
    case 1: Show_Message(); break;
    case 2: Change_AI_Settings(); break;
    case 3: Remove_Tank(); break;
    case 4: Artillery_Fire(); break;
    // Type 10 has no action of its own: its effect is the two loops above, after which it deletes
    // itself.
    case 10: scene().remove(gameObject()); break;
    default: break;
    }
}

void Event_Controller_CS::Spawn_Tank() {
    Transform& here = transform();
    // The tank appears at this event's position and rotation and becomes a child of its object. If
    // nothing could be created, the event is still used up below.
    GameObject* tank = engine().content().instantiate(scene(), Prefab_Object, here.position(), here.rotation(), &gameObject());
    if (tank) {
        // The new tank's identity and AI read this event's settings in their start-up, which must
        // come before this component goes at the end of the frame.
        scene().runStarts();
        // A scene without a mission manager (a test ground) has nobody to tell.
        if (gameObject().name() == "Player" && GameManager::instance) GameManager::instance->player.reset(tank);
    }
    // Removes the component and not the object: the tank is a child of that object and would go
    // with it.
    scene().remove(*this);
}

// Turns the tag of a message event's object into a mission result. With the stored "endless" at 0,
// "fail" and "success" go to the manager; at 1 only "success" counts, and it moves on to the next
// wave group.
void Event_Controller_CS::missionOutcome() {
    GameManager* manager = GameManager::instance;
    if (!manager) return;
    KeyValueStore& store = engine().store();
    const int endless = store.getInt("endless", 0);
    if (endless == 0) {
        if (gameObject().compareTag("fail")) manager->FailMethod();
        else if (gameObject().compareTag("success")) manager->SuccessMethod();
        return;
    }
    if (endless != 1 || !gameObject().compareTag("success")) return;
    // The count goes up even when the step is then skipped. From 0 the first success gives wave 1,
    // which hides group 0, shows group 1 and adds 50 + 50 = 100 coins; wave 4 adds 250.
    const int wave = ++manager->count;
    if (wave < 1 || wave > 4) return; // after the fourth step the waves are over
    const auto shown = static_cast<size_t>(wave);
    // Index `shown` is read below, so the list needs at least shown + 1 entries: three groups
    // allow waves 1 and 2. A skipped step pays no coins.
    if (manager->endlessParents.size() <= shown) return; // a level with fewer wave groups skips the step
    if (GameObject* old = manager->endlessParents[shown - 1].get()) old->setActive(false);
    if (GameObject* next = manager->endlessParents[shown].get()) next->setActive(true);
    store.setInt("Coins", store.getInt("Coins", 0) + 50 + 50 * wave);
}

void Event_Controller_CS::Show_Message() {
    // Settled before the text is sent, so the mission result does not depend on the text display
    // still being there.
    missionOutcome();
    if (UI_Text_Control_CS* display = Text_Script.get())
        display->Receive_Text(Event_Message, Event_Message_Color, Event_Message_Time);
    // The display on the text widget has received the text, colour and time, so this object is no
    // longer needed.
    scene().remove(gameObject());
}

void Event_Controller_CS::Change_AI_Settings() {
    for (const Ref<GameObject>& target : Target_Tanks) {
        GameObject* tank = target.get();
        if (!tank) continue;
        // The event the tank lives under keeps the new behaviour for its respawns.
        if (auto* home = tank->getComponentInChildren<Event_Controller_CS>(true)) takeNewBehaviour(*home, *this);
        // The running AI is told directly, while the identity below gets the same values stored.
        // Each part is optional, so a target without an AI still has its identity changed.
        if (auto* ai = tank->getComponentInChildren<AI_CS>(true)) ai->Change_AI_Settings(this);
        if (auto* id = tank->getComponentInChildren<Tank_ID_Control_CS>(true)) {
            takeNewBehaviour(*id, *this);
            if (Renew_ReSpawn_Times_Flag) id->ReSpawn_Times = New_ReSpawn_Times;
        }
    }
    // The flag is still set when further tanks may trigger the event, as with a tag-based volume
    // or listed tanks yet to enter. Deleting the object then would lose those firings.
    if (!isPrepared) scene().remove(gameObject());
}

void Event_Controller_CS::Remove_Tank() {
    for (const Ref<GameObject>& target : Target_Tanks) {
        GameObject* tank = target.get();
        if (!tank) continue;
        // The tank's own event can no longer act on it.
        if (auto* home = tank->getComponentInChildren<Event_Controller_CS>(true); home && home != this) scene().remove(*home);
        // The routine is started on the tank's identity and not on this event, so it does not
        // depend on this object, which may be removed just below.
        if (auto* id = tank->getComponentInChildren<Tank_ID_Control_CS>(true)) id->startRoutine(id->Remove_Tank(0.0f));
    }
    // Same rule as in Change_AI_Settings: an event that is still armed stays for the next tank.
    if (!isPrepared) scene().remove(gameObject());
}

void Event_Controller_CS::Artillery_Fire() {
    // start already refused an event without a battery, but the battery may have gone since then,
    // so it is looked up again. The call hands over the target and the number of shells, and the
    // event is removed whether or not a battery was found.
    if (Artillery_Fire_CS* battery = Artillery_Script.get()) battery->Fire(Artillery_Target.get(), Artillery_Num);
    scene().remove(gameObject());
}

TANKS_REGISTER_COMPONENT(Event_Controller_CS)

} // namespace Morvane::Drokka
