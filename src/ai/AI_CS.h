#pragma once

#include "framework/TankProp.h"
#include "platform/core/Component.h"

#include <string>
#include <vector>

namespace platform {
class NavPathFinder;
}

namespace Morvane::Drokka {

class AI_Hand_CS;
class Event_Controller_CS;

/// The brain of a computer-driven tank, on the AI object below the main body. It patrols over
/// waypoints, follows a friendly tank or chases the target the game controller hands it, decides when
/// it has seen, locked on to and lost that target, and publishes the speed and turn orders and the
/// aiming facts that the drive, the turret, the gun and the firing cycle read.
///
/// States: Search (`Action_Type` 0: patrol or follow, a target may be assigned but unseen), Attack
/// (`Action_Type` 1, `Detect_Flag`), Lost (`Action_Type` 1, no `Detect_Flag`, `Losing_Count` running
/// down) and Dead (the main body broke; the AI object goes). Staying holds the tank on its place,
/// turning only to face `lookPos`.
class AI_CS : public platform::Component {
public:
    // Settings, copied at start-up from an enclosing event that overwrites them, else from the tank
    // identity.
    platform::Ref<platform::GameObject> wayPointPack;
    int patrolType = 0;                 // 0 in order, 1 random, other values keep the waypoint.
    platform::Ref<platform::GameObject> followTarget;
    bool No_Attack = false;             // The game controller never hands this AI a target.
    float Visibility_Radius = 0.0f;     // Sight range and longest sight ray. [Units: m]
    float approachDistance = 0.0f;      // Closer than this (and able to aim) the tank stops approaching. [Units: m]
    float OpenFire_Distance = 0.0f;     // The gun fires only at targets closer than this. [Units: m]
    float lostCount = 0.0f;             // Start of the lost countdown.
    bool faceEnemy = false;             // While approaching, turn the hull towards the target.
    float faceOffestAngle = 0.0f;       // The hull settles this far off facing the target squarely. [Units: degrees]
    platform::Ref<platform::GameObject> aiStateText;
    std::string Tank_Name;              // Name in the state text; empty: the tank's topmost object's name.
    // Tuning.
    platform::Ref<platform::GameObject> Eye_Transform; // The eye; unset: the child named "AI_Eye".
    float WayPoint_Radius = 5.0f;       // A waypoint counts as reached inside this. [Units: m]
    float Min_Turn_Angle = 1.0f;        // A goal within this of straight ahead is driven at without turning. [Units: degrees]
    float Pivot_Turn_Angle = 60.0f;     // From this heading error on the turn order is Max_Turn_Rate. [Units: degrees]
    float Slow_Turn_Angle = 15.0f;      // Beyond this heading error the turn is a slow turn. [Units: degrees]
    float Slow_Turn_Rate = 0.4f;        // Factor on the turn order in a slow turn.
    float Min_Turn_Rate = 0.1f;         // Turn order just beyond Min_Turn_Angle.
    float Max_Turn_Rate = 1.0f;
    float Min_Speed_Rate = 0.3f;        // Speed factor in a slow turn; lowest speed factor near the goal.
    float Max_Speed_Rate = 1.0f;        // Speed order on a long straight run; also caps the follow speed.
    float Stuck_Count = 3.0f;           // Contact time after which the hand calls the escape. [Units: s]
    bool Direct_Fire = true;            // The gun checks its own line of fire.
    float Fire_Angle = 2.0f;            // Aim tolerance of turret and gun. [Units: degrees]
    float Fire_Count = 0.5f;            // Aiming time before a shot. [Units: s]
    int Bullet_Type = 0;                // 0 armour-piercing, 1 high-explosive.
    // Published orders and facts.
    float Speed_Order = 0.0f;           // 0 .. Max_Speed_Rate.
    float Turn_Order = 0.0f;            // Positive turns right.
    platform::Ref<platform::GameObject> Target_Root_Transform;
    float Target_Distance = 0.0f;       // Eye to the target's aim point, at the last search. [Units: m]
    bool Detect_Flag = false;           // The last search saw the target.
    bool Approach_Flag = false;         // Close enough to the target to stop approaching.
    float AI_Upper_Offset = 0.0f;       // Copied from the target's main body. [Units: m]
    float AI_Lower_Offset = 0.0f;       // [Units: m]
    bool Can_Aim = false;               // Written by the firing cycle.
    bool Slow_Turn_Flag = false;
    int Action_Type = 0;                // 0 Search, 1 target locked (Attack or Lost).
    // Working state.
    platform::Ref<platform::GameObject> thisTransform;
    platform::Ref<platform::GameObject> mainTransform;
    platform::Ref<platform::NavPathFinder> thisAgent;
    platform::Vec3 initialPos{0, 0, 0};
    std::vector<platform::Vec3> wayPoints;
    platform::Vec3 lookPos{0, 0, 0};
    platform::Ref<platform::GameObject> followTransform;
    float followDist = 15.0f;           // [Units: m]
    platform::Ref<platform::GameObject> targetTransform;
    float Losing_Count = 0.0f;          // The lost countdown.
    int nextWayPoint = -1;
    int wayPointStep = 1;
    float searchingCount = 0.0f;        // [Units: s]
    float setDestCount = 0.0f;          // [Units: s]
    bool isStaying = false;
    bool obstacleFlag = false;          // An escape obstacle was placed in the last 20 s.
    int layerMask = -1029;              // Sight rays skip layers 2 and 10.
    platform::Ref<AI_Hand_CS> handScript;

    static void describe(platform::TypeInfo<AI_CS>& t);

    /// Adopts a new target unless it is the one held.
    void Set_Target(const TankPropPtr& target);
    /// Whether the eye can see the candidate now. Changes nothing else.
    bool RayCast_Check(const TankPropPtr& target);
    void Lost_Target();
    /// Takes the behaviour settings of a change-AI-settings event and starts the patrol again.
    void Change_AI_Settings(Event_Controller_CS* event);
    void MainBodyBroken_Linkage();
    /// Turns the goal of the current movement mode into the speed and turn orders.
    void Auto_Drive();
    /// Called by the hand when a contact has lasted Stuck_Count seconds.
    void Escape_Stuck();
    platform::Routine Obstacle_Timer();
    /// Builds the waypoint list from the pack (or the AI's own position) and the look point.
    void Set_WayPoint();
    /// Chooses the next waypoint by the patrol type and sends the path finder there.
    void Update_Next_WayPoint();

    platform::GameObject* targetBody() const { return targetTransform.get(); }
    platform::GameObject* eye() const { return eyeObject.get(); }

private:
    void start() override;
    void update() override;

    void Variables_Settings();
    void Search();
    void WayPoint_Mode();
    void Follow_Mode();
    void Chase_Mode();
    /// Finds the followed tank's body; logs and returns false when it has no rigid body.
    bool resolveFollowTransform();
    /// Sends the path finder to the current waypoint, choosing the first one when none was chosen yet.
    void destinationToWayPoint();
    void setDestination(const platform::Vec3& destination);
    /// Whether the eye sees the tank whose main body is `body`, aiming `upperOffset` above it.
    bool sees(platform::GameObject& body, float upperOffset);
    platform::Vec3 aimPoint(platform::GameObject& body, float upperOffset) const;
    std::string topmostName() const;

    platform::Ref<platform::GameObject> eyeObject;
    int unreachableWayPoint = -1; // the waypoint last reported as unreachable, so it is said once
    bool followErrorSaid = false;
};

} // namespace Morvane::Drokka
