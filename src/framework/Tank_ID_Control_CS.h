#pragma once

#include "framework/TankProp.h"
#include "platform/core/Component.h"

#include <string>

namespace Morvane::Drokka {

class Game_Controller_CS;

/// The identity of a tank, on its root: ID, side, input and turn type, respawn and removal, and the
/// AI settings that the AI driver copies. It registers the tank with the game controller, tells the
/// tank's components their settings over the message bus and tags the tank by side.
class Tank_ID_Control_CS : public platform::Component {
public:
    int Tank_ID = 1;                 // 0 to 10; 0: registered but never current. The controller may change it.
    int Relationship = 0;            // Side: 0 the player's, 1 hostile.
    int ReSpawn_Times = 0;           // Respawns left. [Limits: >= 0]
    float Attack_Multiplier = 1.0f;  // Multiplies the hit energy of this tank's shells.
    int Input_Type = 4;              // 0 keyboard, 1 stick, 2 trigger, 3 stick and trigger, 4 mouse, 5 easy mouse, 10 AI.
    int Turn_Type = 0;               // 0 easy, 1 classic (input types 0, 1 and 5 only).
    std::string Marker_Name = "Pos_Marker"; // Object that draws the position markers; empty: no marker.
    bool ReSpawn_Flag = false;       // Respawning is allowed; cleared for good when the template cannot load.
    std::string Prefab_Path;         // Resource path of the template the tank respawns from.
    // AI settings, copied by the AI driver before its first frame.
    platform::Ref<platform::GameObject> WayPoint_Pack; // Object whose children are the patrol waypoints.
    int Patrol_Type = 1;
    platform::Ref<platform::GameObject> Follow_Target;
    bool No_Attack = false;
    float Visibility_Radius = 512.0f;  // [Units: m]
    float Approach_Distance = 256.0f;  // [Units: m]
    float OpenFire_Distance = 512.0f;  // [Units: m]
    float Lost_Count = 20.0f;          // [Units: s]
    bool Face_Enemy = false;
    float Face_Offest_Angle = 0.0f;    // [Units: degrees]
    platform::Ref<platform::GameObject> AI_State_Text; // The on-screen text of this tank's AI state.
    std::string Tank_Name;
    float ReSpawn_Interval = 10.0f;    // From an AI tank's destruction to its respawn. [Units: s]
    float Remove_Time = 5.0f;          // From an AI tank's destruction to its removal; inf: never. [Units: s]

    // Published state.
    bool Is_Current = false;           // This is the player-driven tank.
    TankPropPtr Stored_TankProp;       // Set by the game controller at registration.

    static void describe(platform::TypeInfo<Tank_ID_Control_CS>& t);

    void Set_Tag();
    void Send_Settings();
    void ReSpawn();
    void Receive_Current_ID(int id);
    void MainBodyBroken_Linkage();
    platform::Routine Auto_ReSpawn();
    platform::Routine Remove_Tank(float count);

    int currentIDForTests() const { return currentID; }

private:
    void awake() override;
    void start() override;
    void update() override;

    platform::Transform* thisTransform = nullptr;
    platform::Ref<Game_Controller_CS> controllerScript;
    int currentID = 1;
};

} // namespace Morvane::Drokka
