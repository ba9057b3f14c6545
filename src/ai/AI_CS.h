#pragma once

#include "framework/TankProp.h"
#include "platform/core/Component.h"

#include <string>
#include <vector>

namespace platform {
class NavPathFinder;
}

namespace Morvane::Drokka {

/// The brain of a computer-driven tank, on the AI object below the main body. This first part holds
/// the driver's data, its start-up wiring, its sight and the target it is handed; patrol, chase and
/// steering come with the rest of the driver.
class AI_CS : public platform::Component {
public:
    // Settings, copied at start-up from the tank identity.
    platform::Ref<platform::GameObject> wayPointPack;
    int patrolType = 0;                 // 0 in order, 1 random, other values keep the waypoint.
    platform::Ref<platform::GameObject> followTarget;
    bool No_Attack = false;             // The game controller never hands this AI a target.
    float Visibility_Radius = 0.0f;     // Sight range and longest sight ray. [Units: m]
    float approachDistance = 0.0f;      // [Units: m]
    float OpenFire_Distance = 0.0f;     // [Units: m]
    float lostCount = 0.0f;
    bool faceEnemy = false;
    float faceOffestAngle = 0.0f;       // [Units: degrees]
    platform::Ref<platform::GameObject> aiStateText;
    std::string Tank_Name;
    // Tuning.
    platform::Ref<platform::GameObject> Eye_Transform; // The eye; unset: the child named "AI_Eye".
    float WayPoint_Radius = 5.0f;       // [Units: m]
    float Min_Turn_Angle = 1.0f;        // [Units: degrees]
    float Pivot_Turn_Angle = 60.0f;     // [Units: degrees]
    float Slow_Turn_Angle = 15.0f;      // [Units: degrees]
    float Slow_Turn_Rate = 0.4f;
    float Min_Turn_Rate = 0.1f;
    float Max_Turn_Rate = 1.0f;
    float Min_Speed_Rate = 0.3f;
    float Max_Speed_Rate = 1.0f;
    float Stuck_Count = 3.0f;           // [Units: s]
    bool Direct_Fire = true;
    float Fire_Angle = 2.0f;            // [Units: degrees]
    float Fire_Count = 0.5f;            // [Units: s]
    int Bullet_Type = 0;                // 0 armour-piercing, 1 high-explosive.
    // Published orders and facts.
    float Speed_Order = 0.0f;
    float Turn_Order = 0.0f;            // Positive turns right.
    platform::Ref<platform::GameObject> Target_Root_Transform;
    float Target_Distance = 0.0f;       // [Units: m]
    bool Detect_Flag = false;           // The last search saw the target.
    bool Approach_Flag = false;
    float AI_Upper_Offset = 0.0f;       // Copied from the target's main body. [Units: m]
    float AI_Lower_Offset = 0.0f;       // [Units: m]
    bool Can_Aim = false;               // Written by the firing cycle.
    bool Slow_Turn_Flag = false;
    int Action_Type = 0;                // 0 Search, 1 target locked (Attack or Lost).
    float Losing_Count = 0.0f;

    static void describe(platform::TypeInfo<AI_CS>& t);

    /// Adopts a new target unless it is the one held.
    void Set_Target(const TankPropPtr& target);
    /// Whether the eye can see the candidate now. Changes nothing else.
    bool RayCast_Check(const TankPropPtr& target);
    void Lost_Target();

    platform::GameObject* targetBody() const { return targetTransform.get(); }
    platform::GameObject* eye() const { return eyeObject.get(); }

private:
    void start() override;
    void update() override;
    /// Whether the eye sees the tank whose main body is `body`, aiming `upperOffset` above it.
    bool sees(platform::GameObject& body, float upperOffset);
    platform::Vec3 aimPoint(platform::GameObject& body, float upperOffset) const;

    platform::Ref<platform::GameObject> mainTransform;
    platform::Ref<platform::GameObject> eyeObject;
    platform::Ref<platform::GameObject> targetTransform;
    platform::Ref<platform::NavPathFinder> thisAgent;
    platform::Vec3 initialPos{0, 0, 0};
    float searchingCount = 0.0f;
    float setDestCount = 0.0f;
    bool isStaying = false;
    int layerMask = -1029;
};

} // namespace Morvane::Drokka
