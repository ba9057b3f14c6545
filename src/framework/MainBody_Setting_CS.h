#pragma once

#include "platform/core/Component.h"

#include <string>
#include <vector>

namespace Morvane::Drokka {

/// Prepares a tank's main body when it is created: the layer collision rules tanks depend on, the
/// body's solver iterations, a carving obstacle for a kinematic body, the announcement to the running
/// gear, and an optional soft landing. It also publishes whether the body is on screen.
class MainBody_Setting_CS : public platform::Component {
public:
    // Design values of the body; nothing reads them while the game runs.
    float Body_Mass = 2000.0f;           // [Units: kg]
    std::string Body_Mesh;
    int Materials_Num = 1;
    std::vector<std::string> Materials;
    std::string Body_Material;
    std::string Collider_Mesh;
    std::string Sub_Collider_Mesh;
    float Durability = 150000.0f;        // The body's damage component holds the one in use.
    int Turret_Number = 1;

    int SIC = 14;                        // Solver iterations given to the body's rigid body. [Limits: >= 1]
    bool Soft_Landing_Flag = false;      // Run the soft landing at creation.
    float Landing_Drag = 20.0f;          // Linear drag during the soft landing. [Units: 1/s]
    float Landing_Time = 1.5f;           // How long the soft landing lasts. [Units: s]
    float AI_Upper_Offset = 1.5f;        // Height above the body at which enemy AI aims its sight ray. [Units: m]
    float AI_Lower_Offset = 0.3f;        // Lower aim offset handed to enemy AI. [Units: m]
    bool Visible_Flag = false;           // Published: the body is visible to a camera.

    static void describe(platform::TypeInfo<MainBody_Setting_CS>& t);
    platform::Routine Soft_Landing();

private:
    void awake() override;
    void onBecameVisible() override { Visible_Flag = true; }
    void onBecameInvisible() override { Visible_Flag = false; }
};

/// Holds a road wheel (or any running-gear part) to its axle: every frame it undoes sideways drift
/// and any wobble, so the part only moves in its local x and z and spins about its local y.
class Stabilizer_CS : public platform::Component {
public:
    static void describe(platform::TypeInfo<Stabilizer_CS>& t);
    void TrackBroken_Linkage(int direction);
    void MainBodyBroken_Linkage();

    float initialY() const { return initialPosY; }
    int side() const { return direction; }

private:
    void start() override;
    void update() override;

    platform::Transform* thisTransform = nullptr;
    float initialPosY = 0.0f;
    platform::Vec3 angles{0, 0, 0};
    platform::YawTurn heldTurn; // the start's pitch and roll, under any spin
    int direction = 0; // 0 the left side (start offset above 0), 1 the right
    // The local pose last found in line: while the part keeps it to the bit, it is still in line.
    bool inLineKnown = false;
    platform::Vec3 inLinePosition{0, 0, 0};
    platform::Quat inLineRotation{1, 0, 0, 0};
};

} // namespace Morvane::Drokka
