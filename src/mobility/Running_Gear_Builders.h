#pragma once
// The design-time builders of running gear and walls. The building tool (tools/make_running_gear.py)
// reads the same parameters from a vehicle's gear file and writes the generated parts into its
// template; in the running game a builder only removes itself when it is created (a track belt marked
// static stays and holds its parent body still), and while one exists it keeps its object's roll at
// 90 degrees, as the generated gear expects. Meshes and materials are resource paths.

#include "platform/core/Component.h"

#include <string>

namespace Morvane::Drokka {

/// A row of road wheels per side on swinging suspension arms.
class Create_RoadWheel_CS : public platform::Component {
public:
    bool Fit_ST_Flag = false;          // Fit the wheels to a static track.
    float Sus_Distance = 2.06f;        // Distance between the two sides' arms. [Units: m]
    int Num = 6;                       // Wheels per side.
    float Spacing = 0.88f;             // Distance between wheels. [Units: m]
    float Sus_Length = 0.5f;           // Arm length. [Units: m]
    float Sus_Angle = 0.0f;            // Arm angle at rest. [Units: degrees]
    float Sus_Anchor = 0.0f;           // Pivot offset along the arm. [Units: m]
    float Sus_Mass = 30.0f;            // [Units: kg]
    float Sus_Spring = 900.0f;         // [Units: N*m/rad]
    float Sus_Damper = 20.0f;
    float Sus_Target = 30.0f;          // Spring target angle. [Units: degrees]
    float Sus_Forward_Limit = 30.0f;   // [Units: degrees]
    float Sus_Backward_Limit = 30.0f;  // [Units: degrees]
    std::string Sus_L_Mesh, Sus_R_Mesh, Sus_L_Material, Sus_R_Material;
    float Reinforce_Radius = 0.5f;     // [Units: m]
    float Wheel_Distance = 2.7f;       // Distance between the two sides' wheels. [Units: m]
    float Wheel_Mass = 30.0f;          // [Units: kg]
    float Wheel_Radius = 0.3f;         // [Units: m]
    std::string Collider_Material, Wheel_Mesh, Wheel_Material, Collider_Mesh;
    bool Drive_Wheel = true;           // The wheels get a drive.
    bool Wheel_Resize = false;         // The wheels get a resize component.
    float ScaleDown_Size = 0.5f;
    float Return_Speed = 0.05f;
    float Wheel_Durability = 55000.0f; // Given to the wheels' damage components.
    bool RealTime_Flag = true;         // Rebuild while parameters change in the tools.

    static void describe(platform::TypeInfo<Create_RoadWheel_CS>& t);

private:
    void awake() override;
    void update() override;
};

/// Bogie suspension: parent arms carrying child arms carrying small wheels.
class Create_RoadWheel_Type89_CS : public platform::Component {
public:
    bool Fit_ST_Flag = false;
    float Distance = 1.78f;            // [Units: m]
    float Spring = 400000.0f;
    int ParentArm_Num = 2;
    float ParentArm_Spacing = 1.6f;
    float ParentArm_Offset_Y = 0.0f;
    float ParentArm_AngleLimit = 25.0f;
    float ParentArm_Mass = 20.0f;
    int ChildArm_Num = 2;
    float ChildArm_Spacing = 0.8f;
    float ChildArm_Offset_Y = 0.0f;
    float ChildArm_AngleLimit = 25.0f;
    float ChildArm_Mass = 20.0f;
    int Wheel_Num = 2;
    float Wheel_Spacing = 0.4f;
    float Wheel_Offset_Y = 0.0f;
    float Wheel_Mass = 20.0f;
    float Wheel_Radius = 0.12f;
    std::string ParentArm_Mesh, ChildArm_Mesh, Wheel_Mesh, Arm_Material, Wheel_Material;
    bool Drive_Wheel = true;
    bool Wheel_Resize = false;
    float ScaleDown_Size = 0.5f;
    float Return_Speed = 0.05f;
    float Wheel_Durability = 55000.0f;
    bool RealTime_Flag = true;

    static void describe(platform::TypeInfo<Create_RoadWheel_Type89_CS>& t);

private:
    void awake() override;
    void update() override;
};

/// The sprocket wheel of each side, optionally on an arm.
class Create_SprocketWheel_CS : public platform::Component {
public:
    bool Static_Flag = false;          // Made for a static track.
    float Radius_Offset = 0.0f;        // [Units: m]
    bool Invisible_Physics_Wheel = false;
    bool Arm_Flag = false;
    float Arm_Distance = 2.2f;         // [Units: m]
    float Arm_Length = 0.15f;          // [Units: m]
    float Arm_Angle = 60.0f;           // [Units: degrees]
    std::string Arm_L_Mesh, Arm_R_Mesh, Arm_L_Material, Arm_R_Material;
    float Wheel_Distance = 2.7f;       // [Units: m]
    float Wheel_Mass = 30.0f;          // [Units: kg]
    float Wheel_Radius = 0.375f;       // [Units: m]
    std::string Collider_Material, Wheel_Mesh, Wheel_Material, Collider_Mesh;
    bool Drive_Wheel = true;
    bool Wheel_Resize = true;
    float ScaleDown_Size = 0.7f;
    float Return_Speed = 0.05f;
    float Wheel_Durability = 55000.0f;

    static void describe(platform::TypeInfo<Create_SprocketWheel_CS>& t);

private:
    void awake() override;
    void update() override;
};

/// The idler wheel of each side, optionally on an arm: the sprocket builder's fields.
class Create_IdlerWheel_CS : public platform::Component {
public:
    bool Static_Flag = false;
    float Radius_Offset = 0.0f;
    bool Invisible_Physics_Wheel = false;
    bool Arm_Flag = false;
    float Arm_Distance = 2.11f;
    float Arm_Length = 0.25f;
    float Arm_Angle = 110.0f;
    std::string Arm_L_Mesh, Arm_R_Mesh, Arm_L_Material, Arm_R_Material;
    float Wheel_Distance = 2.7f;
    float Wheel_Mass = 30.0f;
    float Wheel_Radius = 0.35f;
    std::string Collider_Material, Wheel_Mesh, Wheel_Material, Collider_Mesh;
    bool Drive_Wheel = true;
    bool Wheel_Resize = true;
    float ScaleDown_Size = 0.7f;
    float Return_Speed = 0.05f;
    float Wheel_Durability = 55000.0f;

    static void describe(platform::TypeInfo<Create_IdlerWheel_CS>& t);

private:
    void awake() override;
    void update() override;
};

/// The return rollers above the road wheels.
class Create_SupportWheel_CS : public platform::Component {
public:
    float Wheel_Distance = 2.7f;
    int Num = 3;
    float Spacing = 1.7f;
    float Wheel_Mass = 20.0f;
    float Wheel_Radius = 0.21f;
    std::string Wheel_Mesh, Wheel_Material, Collider_Material;
    bool Drive_Wheel = true;
    bool Wheel_Resize = false;
    float ScaleDown_Size = 0.5f;
    float Return_Speed = 0.05f;
    float Wheel_Durability = 55000.0f;
    bool Static_Flag = false;
    float Radius_Offset = 0.0f;
    bool RealTime_Flag = false;

    static void describe(platform::TypeInfo<Create_SupportWheel_CS>& t);

private:
    void awake() override;
    void update() override;
};

/// Steerable wheels on a shaft with vertical and torsion suspension and hubs. It keeps no roll.
class Create_SteeredWheel_CS : public platform::Component {
public:
    float Shaft_Mass = 300.0f;
    std::string Shaft_Mesh, Shaft_Material;
    float Shaft_Collider_Radius = 0.5f;
    float Sus_Vertical_Range = 0.1f;
    float Sus_Vertical_Spring = 100000.0f;
    float Sus_Vertical_Damper = 250.0f;
    float Sus_Torsion_Range = 20.0f;
    float Sus_Torsion_Spring = 100000.0f;
    float Sus_Torsion_Damper = 250.0f;
    platform::Vec3 Anchor_Offset{0, 0, 0};
    float Hub_Distance = 1.4f;
    platform::Vec3 Hub_Offset{0, 0, 0};
    float Hub_Mass = 50.0f;
    float Hub_Spring = 2000.0f;
    std::string Hub_Mesh, Hub_Material;
    platform::Vec3 Hub_Anchor_Offset{0, 0, 0};
    float Hub_Collider_Radius = 0.15f;
    float Wheel_Distance = 1.64f;
    float Wheel_Radius = 0.41f;
    platform::Vec3 Wheel_Offset{0, 0, 0};
    float Wheel_Mass = 50.0f;
    std::string Wheel_Mesh, Wheel_Material;
    bool Steer_Flag = true;
    bool Reverse_Flag = false;
    float Max_Angle = 35.0f;
    float Rotation_Speed = 45.0f;
    bool Drive_Wheel = false;
    float Wheel_Durability = 30000.0f;

    static void describe(platform::TypeInfo<Create_SteeredWheel_CS>& t);

private:
    void awake() override;
};

/// Weighted balls on springs: swinging masses.
class Create_SwingBall_CS : public platform::Component {
public:
    float Distance = 2.7f;
    int Num = 1;
    float Spacing = 1.7f;
    float Mass = 10.0f;
    bool Gravity = false;
    float Radius = 0.1f;
    float Range = 0.3f;
    float Spring = 500.0f;
    float Damper = 100.0f;
    int Layer = 0;
    std::string Collider_Material;

    static void describe(platform::TypeInfo<Create_SwingBall_CS>& t);

private:
    void awake() override;
    void update() override;
};

/// A physical track belt of jointed pieces per side. Marked static, it stays in the game and holds
/// its parent body in place while a belt settles for the conversion to a static track.
class Create_TrackBelt_CS : public platform::Component {
public:
    bool Rear_Flag = false;
    float SelectedAngle = 3600.0f;
    float Angle_Rear = 4500.0f;
    int Number_Straight = 17;
    float Spacing = 0.3f;
    float Distance = 2.7f;
    float Track_Mass = 30.0f;
    platform::Vec3 Collider_Center{0.0f, -0.016f, 0.0f};
    platform::Vec3 Collider_Size{0.65f, 0.08f, 0.3f};
    std::string Collider_Material, Track_L_Mesh, Track_R_Mesh, Track_L_Material, Track_R_Material;
    int SubJoint_Type = 1;
    float Reinforce_Radius = 0.3f;
    float Special_Offset = 0.0f;
    float Track_Durability = 55000.0f;
    float BreakForce = 5000.0f;
    bool RealTime_Flag = true;
    bool Static_Flag = false;
    bool Prefab_Flag = false;

    static void describe(platform::TypeInfo<Create_TrackBelt_CS>& t);

private:
    void awake() override;
    void update() override;
};

/// A wall of loose blocks.
class Wall_Builder_CS : public platform::Component {
public:
    int Type = 3;
    int X_Number = 5, Y_Number = 5, Z_Number = 5;
    float X_Spacing = 0.8f, Y_Spacing = 0.5f, Z_Spacing = 0.8f;
    platform::Vec3 Scale{0.5f, 0.5f, 0.5f};
    float Block_Mass = 20.0f;
    std::string Block_Mesh, Block_Material, Collider_Mesh, Collider_Material;
    bool Convex = true;
    platform::Ref<platform::GameObject> Parent_Transform;

    static void describe(platform::TypeInfo<Wall_Builder_CS>& t);

private:
    void start() override;
};

} // namespace Morvane::Drokka
