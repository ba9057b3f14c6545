#pragma once

#include "platform/core/Component.h"

#include <string>
#include <vector>

namespace Morvane::Drokka {

class Artillery_Fire_CS;
class Trigger_Collider_CS;
class UI_Text_Control_CS;

/// One scripted level event, on an event object at the top level of the scene: a trigger (a timer,
/// the destruction of listed tanks, or tanks driving into a trigger volume) and one action (spawn a
/// tank, show a message, change the AI settings of tanks, remove tanks, call an artillery barrage, or
/// only delete itself). Firing also deletes the events listed as useless and enables the ones listed
/// as disabled, which is how a level chains its phases. A tank below the event's object takes its
/// identity and AI settings from here at its start-up.
///
/// An event whose trigger or action is incomplete stays unarmed and never fires.
class Event_Controller_CS : public platform::Component {
public:
    // Trigger.
    int Trigger_Type = 0;            // 0 timer, 1 destruction of the trigger tanks, 2 trigger volume.
    float Trigger_Time = 0.0f;       // Timer: from start-up to firing. [Units: s]
    int Trigger_Setting_Type = 0;    // Volume: 0 the listed trigger tanks, 1 any hostile tank, 2 any friendly tank.
    int Trigger_Num = 1;             // Design-time length of Trigger_Tanks. [Limits: >= 0]
    std::vector<platform::Ref<platform::GameObject>> Trigger_Tanks; // Replaced at start-up by their topmost objects.
    int Operator_Type = 0;           // 0 AND, 1 OR over the trigger tanks.
    bool All_Trigger_Flag = true;    // AND: every trigger tank is needed; false: Necessary_Num of them.
    int Necessary_Num = 1;           // AND without All_Trigger_Flag: how many are needed.
    platform::Ref<Trigger_Collider_CS> Trigger_Collider_Script; // The volume of a volume-triggered event.

    // Chaining.
    int Useless_Event_Num = 0;       // Design-time length of Useless_Events.
    std::vector<platform::Ref<Event_Controller_CS>> Useless_Events;   // Their objects go when this fires.
    int Disabled_Event_Num = 0;      // Design-time length of Disabled_Events.
    std::vector<platform::Ref<Event_Controller_CS>> Disabled_Events;  // Disabled at design time; enabled when this fires.

    // Action.
    int Event_Type = 0;              // 0 spawn, 1 message, 2 change AI settings, 3 remove tank, 4 artillery, 10 only delete itself.
    platform::Ref<platform::GameObject> Event_Text; // Message: the text widget.
    std::string Event_Message;
    platform::Color Event_Message_Color{1, 1, 1, 1};
    float Event_Message_Time = 3.0f; // Message: the hold between fade-in and fade-out. [Units: s]
    std::string Prefab_Object;       // Spawn: resource path of the tank template.
    // Identity settings handed to every tank below this event.
    int Tank_ID = 1;
    int Relationship = 0;
    int ReSpawn_Times = 0;
    float Attack_Multiplier = 1.0f;
    int Input_Type = 4;
    int Turn_Type = 0;
    bool OverWrite_Flag = true;      // The AI, name and respawn settings below also replace the tank's own.
    platform::Ref<platform::GameObject> WayPoint_Pack;
    int Patrol_Type = 1;
    platform::Ref<platform::GameObject> Follow_Target;
    bool No_Attack = false;
    float Visibility_Radius = 512.0f;  // [Units: m]
    float Approach_Distance = 256.0f;  // [Units: m]
    float OpenFire_Distance = 512.0f;  // [Units: m]
    float Lost_Count = 20.0f;          // [Units: s]
    bool Face_Enemy = false;
    float Face_Offest_Angle = 0.0f;    // [Units: degrees]
    platform::Ref<platform::GameObject> AI_State_Text;
    std::string Tank_Name;
    float ReSpawn_Interval = 10.0f;    // [Units: s]
    float Remove_Time = 5.0f;          // [Units: s]
    // Change AI settings and remove tank.
    bool Trigger_Itself_Flag = true;   // Act on the tank that triggered the event instead of Target_Tanks.
    int Target_Num = 1;                // Design-time length of Target_Tanks.
    std::vector<platform::Ref<platform::GameObject>> Target_Tanks; // Replaced at start-up by their topmost objects.
    platform::Ref<platform::GameObject> New_WayPoint_Pack;
    int New_Patrol_Type = 1;
    platform::Ref<platform::GameObject> New_Follow_Target;
    bool New_No_Attack = false;
    float New_Visibility_Radius = 512.0f;  // [Units: m]
    float New_Approach_Distance = 256.0f;  // [Units: m]
    float New_OpenFire_Distance = 512.0f;  // [Units: m]
    float New_Lost_Count = 20.0f;          // [Units: s]
    bool New_Face_Enemy = false;
    float New_Face_Offest_Angle = 0.0f;    // [Units: degrees]
    bool Renew_ReSpawn_Times_Flag = false; // Also set the tanks' remaining respawns.
    int New_ReSpawn_Times = 0;
    // Artillery.
    platform::Ref<Artillery_Fire_CS> Artillery_Script;
    platform::Ref<platform::GameObject> Artillery_Target;
    int Artillery_Num = 0;

    static void describe(platform::TypeInfo<Event_Controller_CS>& t);

    /// Called by a trigger volume with the topmost object of the tank whose main body entered it.
    void Detect_Collider(platform::GameObject* root);
    /// Replaces every assigned entry by its topmost object; true when at least one was assigned.
    static bool Set_Transforms(std::vector<platform::Ref<platform::GameObject>>& array);
    void Start_Event();
    void Spawn_Tank();
    void Show_Message();
    void Change_AI_Settings();
    void Remove_Tank();
    void Artillery_Fire();

    bool isPreparedForTests() const { return isPrepared; }

private:
    void awake() override;
    void start() override;
    void update() override;

    void timer();
    void destructionAnd();
    void destructionOr();
    void volumeAnd(platform::GameObject* root);
    void volumeOr(platform::GameObject* root);
    void anyTank(platform::GameObject* root, bool friendly);
    /// For change-AI-settings and remove-tank events that act on their trigger: the tank becomes the target.
    void targetTheTrigger(platform::GameObject* root);
    /// The mission manager's part of a message event: the outcome, or the next endless wave.
    void missionOutcome();

    platform::Ref<UI_Text_Control_CS> Text_Script;
    bool isPrepared = false;
    float currentTime = 0.0f;
};

} // namespace Morvane::Drokka
