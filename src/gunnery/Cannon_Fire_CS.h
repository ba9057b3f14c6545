#pragma once

#include "platform/core/Component.h"

namespace platform {
class Rigidbody;
}

namespace Morvane::Drokka {

class AI_CS;
class Cannon_Vertical_CS;
class Turret_Horizontal_CS;

/// Decides when the gun fires, for the player's input types and for the AI driver. A shot tells the
/// barrels to fire (`Fire_Linkage`), kicks the main body back and starts the reload. Two barrels of
/// types 1 and 2 alternate; a barrel of type 0 answers every shot. For an AI tank it also keeps the
/// AI's `Can_Aim` up to date with a periodic line-of-fire ray.
class Cannon_Fire_CS : public platform::Component {
public:
    float Reload_Time = 2.0f;      // From a shot to the next allowed one. [Units: s]
    float Recoil_Force = 5000.0f;  // Impulse on the main body per shot. [Units: N*s]
    bool AI_Reference = true;      // This gun updates the AI's Can_Aim.
    bool Karl_Flag = false;        // Fire the barrels of the gun base's parent instead of its own.

    static void describe(platform::TypeInfo<Cannon_Fire_CS>& t);

    void Complete_Turret();
    void Set_Input_Type(int type);
    void Set_Tank_ID(int id);
    void Receive_Current_ID(int id);
    void Get_AI(AI_CS* ai);
    void TurretBroken_Linkage();
    /// Stops the gun for `count` seconds. False while a trouble is already in force.
    bool Trouble(float count);
    platform::Routine Reload();
    platform::Routine Trouble_Count(float count);

    /// Reloaded and free of trouble: the next press fires.
    bool isReady() const { return isReloaded && !isTrouble; }

    int directionForTests() const { return direction; }
    bool isReloadedForTests() const { return isReloaded; }
    bool isTroubleForTests() const { return isTrouble; }
    bool isCurrentForTests() const { return isCurrent; }

private:
    void update() override;

    void fire();
    void aiInput();
    void aiFireProcess();
    bool castRay();
    void drawNewOffset();

    platform::Ref<platform::Rigidbody> mainRigidbody;
    platform::Transform* thisTransform = nullptr;
    int direction = 1;
    bool isReloaded = true;
    bool isTrouble = false;
    platform::Ref<Turret_Horizontal_CS> turretScript;
    platform::Ref<Cannon_Vertical_CS> cannonScript;
    platform::Ref<AI_CS> aiScript;
    platform::Ref<platform::GameObject> generatorTransform;
    float castRayCount = 0.0f;
    int layerMask = -1029;
    float aimingCount = 0.0f;
    float waitingCount = 0.0f;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
};

} // namespace Morvane::Drokka
