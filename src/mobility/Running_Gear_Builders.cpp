/*
 * Publishes the parameters of the builder components for running gear and walls, and clears the
 * running-gear builders away once a game starts. Each describe() ties name strings to members, and
 * the registrations at the end list the same classes. On awake() a builder normally goes through
 * removeBuilder(), which disables it and asks the scene to remove it; where update() is defined
 * here, it holds the object's roll through keepRolled(). Two classes differ: a track belt with
 * Static_Flag set stays and restrains its parent's body, and the wall builder stays and records
 * its own object. No wheel, arm or track piece is generated here.
 */
#include "mobility/Running_Gear_Builders.h"

#include "platform/core/Scene.h"
#include "platform/physics/Rigidbody.h"

namespace Morvane::Drokka {

using namespace platform;

namespace {

// The generated gear hangs rolled 90 degrees; a builder keeps its object so while it exists.
void keepRolled(Transform& t) {
    // Read as a whole because the angles are also set as a whole: x and y must go back unchanged
    // with the new z.
    Vec3 angles = t.localEulerAngles();
    // Writes only when the roll is off: (0, 30, 0) becomes (0, 30, 90), while (0, 30, 90) is left
    // untouched. The comparison is exact, so a z that reads back even slightly off 90 is written
    // again on the next call.
    if (angles.z != 90.0f) t.setLocalEulerAngles(Vec3(angles.x, angles.y, 90.0f));
}

// Disabled at once, so that it does nothing in the frames before the removal takes effect.
void removeBuilder(Component& builder) {
    // Must come first: the removal alone would leave the builder enabled, and its update()
    // running, until it takes effect.
    builder.setEnabled(false);
    // The component is handed over, not its game object. The removal is deferred, so an awake()
    // that passes *this can still finish normally after this call.
    builder.scene().remove(builder);
}

} // namespace

// Each entry pairs a name string with a pointer to the member, and may add a text with the unit.
// The string does not follow a renamed member, so both have to be changed together to stay equal.
// The other describe() methods here work the same way, mostly without the texts.
void Create_RoadWheel_CS::describe(TypeInfo<Create_RoadWheel_CS>& t) {
    // Has no bearing on whether the builder survives: awake() removes it whatever this flag says.
    t.field("Fit_ST_Flag", &Create_RoadWheel_CS::Fit_ST_Flag, "Fit the wheels to a static track.");
    // Measured between the arms; Wheel_Distance below is a separate value for the wheels, so
    // changing one does not move the other along with it.
    t.field("Sus_Distance", &Create_RoadWheel_CS::Sus_Distance, "Distance between the two sides' arms. [Units: m]");
    t.field("Num", &Create_RoadWheel_CS::Num, "Wheels per side.");
    t.field("Spacing", &Create_RoadWheel_CS::Spacing, "Distance between wheels. [Units: m]");
    t.field("Sus_Length", &Create_RoadWheel_CS::Sus_Length, "Arm length. [Units: m]");
    t.field("Sus_Angle", &Create_RoadWheel_CS::Sus_Angle, "Arm angle at rest. [Units: degrees]");
    t.field("Sus_Anchor", &Create_RoadWheel_CS::Sus_Anchor, "Pivot offset along the arm. [Units: m]");
    t.field("Sus_Mass", &Create_RoadWheel_CS::Sus_Mass, "[Units: kg]");
    // Per radian, although the arm angles around it are in degrees. A spring of 1000 N*m/rad gives
    // about 17.5 N*m for each degree of deflection (1000 * 3.1416 / 180), so a value worked out
    // per degree must be multiplied by about 57.3 before it is entered.
    t.field("Sus_Spring", &Create_RoadWheel_CS::Sus_Spring, "[Units: N*m/rad]");
    t.field("Sus_Damper", &Create_RoadWheel_CS::Sus_Damper);
    // A value of its own next to Sus_Angle: one is the angle the spring pulls towards, the other
    // the arm's angle at rest. Both are in degrees, as are the two limits below.
    t.field("Sus_Target", &Create_RoadWheel_CS::Sus_Target, "Spring target angle. [Units: degrees]");
    t.field("Sus_Forward_Limit", &Create_RoadWheel_CS::Sus_Forward_Limit, "[Units: degrees]");
    t.field("Sus_Backward_Limit", &Create_RoadWheel_CS::Sus_Backward_Limit, "[Units: degrees]");
    // The arms have a mesh and a material for each side, while the wheels further down share one
    // of each for both sides.
    t.field("Sus_L_Mesh", &Create_RoadWheel_CS::Sus_L_Mesh);
    t.field("Sus_R_Mesh", &Create_RoadWheel_CS::Sus_R_Mesh);
    t.field("Sus_L_Material", &Create_RoadWheel_CS::Sus_L_Material);
    t.field("Sus_R_Material", &Create_RoadWheel_CS::Sus_R_Material);
    t.field("Reinforce_Radius", &Create_RoadWheel_CS::Reinforce_Radius, "[Units: m]");
    t.field("Wheel_Distance", &Create_RoadWheel_CS::Wheel_Distance, "Distance between the two sides' wheels. [Units: m]");
    t.field("Wheel_Mass", &Create_RoadWheel_CS::Wheel_Mass, "[Units: kg]");
    t.field("Wheel_Radius", &Create_RoadWheel_CS::Wheel_Radius, "[Units: m]");
    t.field("Collider_Material", &Create_RoadWheel_CS::Collider_Material);
    t.field("Wheel_Mesh", &Create_RoadWheel_CS::Wheel_Mesh);
    t.field("Wheel_Material", &Create_RoadWheel_CS::Wheel_Material);
    t.field("Collider_Mesh", &Create_RoadWheel_CS::Collider_Mesh);
    t.field("Drive_Wheel", &Create_RoadWheel_CS::Drive_Wheel, "The wheels get a drive.");
    t.field("Wheel_Resize", &Create_RoadWheel_CS::Wheel_Resize, "The wheels get a resize component.");
    t.field("ScaleDown_Size", &Create_RoadWheel_CS::ScaleDown_Size);
    t.field("Return_Speed", &Create_RoadWheel_CS::Return_Speed);
    t.field("Wheel_Durability", &Create_RoadWheel_CS::Wheel_Durability, "Given to the wheels' damage components.");
    // The road wheel, Type89, support wheel and track belt builders have this flag; the sprocket,
    // idler, steered wheel, swing ball and wall builders do not.
    t.field("RealTime_Flag", &Create_RoadWheel_CS::RealTime_Flag, "Rebuild while parameters change in the tools.");
}

// Parameters come in three groups, parent arm, child arm and wheel, each with its own number,
// spacing, y offset and mass. Only Distance carries a unit text, so the other entries show none to
// whoever reads the descriptions.
void Create_RoadWheel_Type89_CS::describe(TypeInfo<Create_RoadWheel_Type89_CS>& t) {
    t.field("Fit_ST_Flag", &Create_RoadWheel_Type89_CS::Fit_ST_Flag);
    t.field("Distance", &Create_RoadWheel_Type89_CS::Distance, "[Units: m]");
    t.field("Spring", &Create_RoadWheel_Type89_CS::Spring);
    t.field("ParentArm_Num", &Create_RoadWheel_Type89_CS::ParentArm_Num);
    t.field("ParentArm_Spacing", &Create_RoadWheel_Type89_CS::ParentArm_Spacing);
    t.field("ParentArm_Offset_Y", &Create_RoadWheel_Type89_CS::ParentArm_Offset_Y);
    // Both kinds of arm have one AngleLimit, where Create_RoadWheel_CS has separate forward and
    // backward limits.
    t.field("ParentArm_AngleLimit", &Create_RoadWheel_Type89_CS::ParentArm_AngleLimit);
    t.field("ParentArm_Mass", &Create_RoadWheel_Type89_CS::ParentArm_Mass);
    t.field("ChildArm_Num", &Create_RoadWheel_Type89_CS::ChildArm_Num);
    t.field("ChildArm_Spacing", &Create_RoadWheel_Type89_CS::ChildArm_Spacing);
    t.field("ChildArm_Offset_Y", &Create_RoadWheel_Type89_CS::ChildArm_Offset_Y);
    t.field("ChildArm_AngleLimit", &Create_RoadWheel_Type89_CS::ChildArm_AngleLimit);
    t.field("ChildArm_Mass", &Create_RoadWheel_Type89_CS::ChildArm_Mass);
    t.field("Wheel_Num", &Create_RoadWheel_Type89_CS::Wheel_Num);
    t.field("Wheel_Spacing", &Create_RoadWheel_Type89_CS::Wheel_Spacing);
    t.field("Wheel_Offset_Y", &Create_RoadWheel_Type89_CS::Wheel_Offset_Y);
    t.field("Wheel_Mass", &Create_RoadWheel_Type89_CS::Wheel_Mass);
    t.field("Wheel_Radius", &Create_RoadWheel_Type89_CS::Wheel_Radius);
    t.field("ParentArm_Mesh", &Create_RoadWheel_Type89_CS::ParentArm_Mesh);
    t.field("ChildArm_Mesh", &Create_RoadWheel_Type89_CS::ChildArm_Mesh);
    t.field("Wheel_Mesh", &Create_RoadWheel_Type89_CS::Wheel_Mesh);
    // One material for parent and child arms alike, although each has its own mesh.
    t.field("Arm_Material", &Create_RoadWheel_Type89_CS::Arm_Material);
    t.field("Wheel_Material", &Create_RoadWheel_Type89_CS::Wheel_Material);
    t.field("Drive_Wheel", &Create_RoadWheel_Type89_CS::Drive_Wheel);
    t.field("Wheel_Resize", &Create_RoadWheel_Type89_CS::Wheel_Resize);
    t.field("ScaleDown_Size", &Create_RoadWheel_Type89_CS::ScaleDown_Size);
    t.field("Return_Speed", &Create_RoadWheel_Type89_CS::Return_Speed);
    t.field("Wheel_Durability", &Create_RoadWheel_Type89_CS::Wheel_Durability);
    t.field("RealTime_Flag", &Create_RoadWheel_Type89_CS::RealTime_Flag);
}

void Create_SprocketWheel_CS::describe(TypeInfo<Create_SprocketWheel_CS>& t) {
    // Shares its name with the belt builder's flag but not its effect on start-up: the sprocket
    // builder removes itself whether it is set or not. The same holds for the idler and support
    // wheel builders.
    t.field("Static_Flag", &Create_SprocketWheel_CS::Static_Flag, "Made for a static track.");
    t.field("Radius_Offset", &Create_SprocketWheel_CS::Radius_Offset, "[Units: m]");
    t.field("Invisible_Physics_Wheel", &Create_SprocketWheel_CS::Invisible_Physics_Wheel);
    t.field("Arm_Flag", &Create_SprocketWheel_CS::Arm_Flag);
    t.field("Arm_Distance", &Create_SprocketWheel_CS::Arm_Distance, "[Units: m]");
    t.field("Arm_Length", &Create_SprocketWheel_CS::Arm_Length, "[Units: m]");
    t.field("Arm_Angle", &Create_SprocketWheel_CS::Arm_Angle, "[Units: degrees]");
    t.field("Arm_L_Mesh", &Create_SprocketWheel_CS::Arm_L_Mesh);
    t.field("Arm_R_Mesh", &Create_SprocketWheel_CS::Arm_R_Mesh);
    t.field("Arm_L_Material", &Create_SprocketWheel_CS::Arm_L_Material);
    t.field("Arm_R_Material", &Create_SprocketWheel_CS::Arm_R_Material);
    t.field("Wheel_Distance", &Create_SprocketWheel_CS::Wheel_Distance, "[Units: m]");
    t.field("Wheel_Mass", &Create_SprocketWheel_CS::Wheel_Mass, "[Units: kg]");
    t.field("Wheel_Radius", &Create_SprocketWheel_CS::Wheel_Radius, "[Units: m]");
    t.field("Collider_Material", &Create_SprocketWheel_CS::Collider_Material);
    t.field("Wheel_Mesh", &Create_SprocketWheel_CS::Wheel_Mesh);
    t.field("Wheel_Material", &Create_SprocketWheel_CS::Wheel_Material);
    t.field("Collider_Mesh", &Create_SprocketWheel_CS::Collider_Mesh);
    t.field("Drive_Wheel", &Create_SprocketWheel_CS::Drive_Wheel);
    t.field("Wheel_Resize", &Create_SprocketWheel_CS::Wheel_Resize);
    t.field("ScaleDown_Size", &Create_SprocketWheel_CS::ScaleDown_Size);
    t.field("Return_Speed", &Create_SprocketWheel_CS::Return_Speed);
    t.field("Wheel_Durability", &Create_SprocketWheel_CS::Wheel_Durability);
}

// Lists the same 23 names in the same order as the sprocket wheel builder, but the members are the
// idler's own. A parameter added to one class does not appear in the other, so a change meant for
// both must be made twice. The units given in the sprocket's texts are not repeated here.
void Create_IdlerWheel_CS::describe(TypeInfo<Create_IdlerWheel_CS>& t) {
    t.field("Static_Flag", &Create_IdlerWheel_CS::Static_Flag);
    t.field("Radius_Offset", &Create_IdlerWheel_CS::Radius_Offset);
    t.field("Invisible_Physics_Wheel", &Create_IdlerWheel_CS::Invisible_Physics_Wheel);
    t.field("Arm_Flag", &Create_IdlerWheel_CS::Arm_Flag);
    t.field("Arm_Distance", &Create_IdlerWheel_CS::Arm_Distance);
    t.field("Arm_Length", &Create_IdlerWheel_CS::Arm_Length);
    t.field("Arm_Angle", &Create_IdlerWheel_CS::Arm_Angle);
    t.field("Arm_L_Mesh", &Create_IdlerWheel_CS::Arm_L_Mesh);
    t.field("Arm_R_Mesh", &Create_IdlerWheel_CS::Arm_R_Mesh);
    t.field("Arm_L_Material", &Create_IdlerWheel_CS::Arm_L_Material);
    t.field("Arm_R_Material", &Create_IdlerWheel_CS::Arm_R_Material);
    t.field("Wheel_Distance", &Create_IdlerWheel_CS::Wheel_Distance);
    t.field("Wheel_Mass", &Create_IdlerWheel_CS::Wheel_Mass);
    t.field("Wheel_Radius", &Create_IdlerWheel_CS::Wheel_Radius);
    t.field("Collider_Material", &Create_IdlerWheel_CS::Collider_Material);
    t.field("Wheel_Mesh", &Create_IdlerWheel_CS::Wheel_Mesh);
    t.field("Wheel_Material", &Create_IdlerWheel_CS::Wheel_Material);
    t.field("Collider_Mesh", &Create_IdlerWheel_CS::Collider_Mesh);
    t.field("Drive_Wheel", &Create_IdlerWheel_CS::Drive_Wheel);
    t.field("Wheel_Resize", &Create_IdlerWheel_CS::Wheel_Resize);
    t.field("ScaleDown_Size", &Create_IdlerWheel_CS::ScaleDown_Size);
    t.field("Return_Speed", &Create_IdlerWheel_CS::Return_Speed);
    t.field("Wheel_Durability", &Create_IdlerWheel_CS::Wheel_Durability);
}

// Unlike the sprocket and idler builders it has a number and a spacing but no arm parameters and
// no separate collider mesh.
void Create_SupportWheel_CS::describe(TypeInfo<Create_SupportWheel_CS>& t) {
    t.field("Wheel_Distance", &Create_SupportWheel_CS::Wheel_Distance);
    t.field("Num", &Create_SupportWheel_CS::Num);
    t.field("Spacing", &Create_SupportWheel_CS::Spacing);
    t.field("Wheel_Mass", &Create_SupportWheel_CS::Wheel_Mass);
    t.field("Wheel_Radius", &Create_SupportWheel_CS::Wheel_Radius);
    t.field("Wheel_Mesh", &Create_SupportWheel_CS::Wheel_Mesh);
    t.field("Wheel_Material", &Create_SupportWheel_CS::Wheel_Material);
    t.field("Collider_Material", &Create_SupportWheel_CS::Collider_Material);
    t.field("Drive_Wheel", &Create_SupportWheel_CS::Drive_Wheel);
    t.field("Wheel_Resize", &Create_SupportWheel_CS::Wheel_Resize);
    t.field("ScaleDown_Size", &Create_SupportWheel_CS::ScaleDown_Size);
    t.field("Return_Speed", &Create_SupportWheel_CS::Return_Speed);
    t.field("Wheel_Durability", &Create_SupportWheel_CS::Wheel_Durability);
    // Listed near the end here, while the sprocket and idler builders have this pair at the top.
    t.field("Static_Flag", &Create_SupportWheel_CS::Static_Flag);
    t.field("Radius_Offset", &Create_SupportWheel_CS::Radius_Offset);
    t.field("RealTime_Flag", &Create_SupportWheel_CS::RealTime_Flag);
}

// Follows the assembly from the shaft through the hub to the wheel, then the steering. It has no
// resize parameters and no collider material, unlike the other wheel builders that have a
// collider.
void Create_SteeredWheel_CS::describe(TypeInfo<Create_SteeredWheel_CS>& t) {
    t.field("Shaft_Mass", &Create_SteeredWheel_CS::Shaft_Mass);
    t.field("Shaft_Mesh", &Create_SteeredWheel_CS::Shaft_Mesh);
    t.field("Shaft_Material", &Create_SteeredWheel_CS::Shaft_Material);
    t.field("Shaft_Collider_Radius", &Create_SteeredWheel_CS::Shaft_Collider_Radius);
    // Vertical and torsion suspension each have their own range, spring and damper, so one can be
    // tuned without touching the other.
    t.field("Sus_Vertical_Range", &Create_SteeredWheel_CS::Sus_Vertical_Range);
    t.field("Sus_Vertical_Spring", &Create_SteeredWheel_CS::Sus_Vertical_Spring);
    t.field("Sus_Vertical_Damper", &Create_SteeredWheel_CS::Sus_Vertical_Damper);
    t.field("Sus_Torsion_Range", &Create_SteeredWheel_CS::Sus_Torsion_Range);
    t.field("Sus_Torsion_Spring", &Create_SteeredWheel_CS::Sus_Torsion_Spring);
    t.field("Sus_Torsion_Damper", &Create_SteeredWheel_CS::Sus_Torsion_Damper);
    t.field("Anchor_Offset", &Create_SteeredWheel_CS::Anchor_Offset);
    t.field("Hub_Distance", &Create_SteeredWheel_CS::Hub_Distance);
    t.field("Hub_Offset", &Create_SteeredWheel_CS::Hub_Offset);
    t.field("Hub_Mass", &Create_SteeredWheel_CS::Hub_Mass);
    t.field("Hub_Spring", &Create_SteeredWheel_CS::Hub_Spring);
    t.field("Hub_Mesh", &Create_SteeredWheel_CS::Hub_Mesh);
    t.field("Hub_Material", &Create_SteeredWheel_CS::Hub_Material);
    t.field("Hub_Anchor_Offset", &Create_SteeredWheel_CS::Hub_Anchor_Offset);
    t.field("Hub_Collider_Radius", &Create_SteeredWheel_CS::Hub_Collider_Radius);
    t.field("Wheel_Distance", &Create_SteeredWheel_CS::Wheel_Distance);
    t.field("Wheel_Radius", &Create_SteeredWheel_CS::Wheel_Radius);
    t.field("Wheel_Offset", &Create_SteeredWheel_CS::Wheel_Offset);
    t.field("Wheel_Mass", &Create_SteeredWheel_CS::Wheel_Mass);
    t.field("Wheel_Mesh", &Create_SteeredWheel_CS::Wheel_Mesh);
    t.field("Wheel_Material", &Create_SteeredWheel_CS::Wheel_Material);
    t.field("Steer_Flag", &Create_SteeredWheel_CS::Steer_Flag);
    t.field("Reverse_Flag", &Create_SteeredWheel_CS::Reverse_Flag);
    t.field("Max_Angle", &Create_SteeredWheel_CS::Max_Angle);
    t.field("Rotation_Speed", &Create_SteeredWheel_CS::Rotation_Speed);
    t.field("Drive_Wheel", &Create_SteeredWheel_CS::Drive_Wheel);
    t.field("Wheel_Durability", &Create_SteeredWheel_CS::Wheel_Durability);
}

// Has a collider material but no mesh or render material, so nothing about the look of the balls
// can be set here.
void Create_SwingBall_CS::describe(TypeInfo<Create_SwingBall_CS>& t) {
    t.field("Distance", &Create_SwingBall_CS::Distance);
    t.field("Num", &Create_SwingBall_CS::Num);
    t.field("Spacing", &Create_SwingBall_CS::Spacing);
    t.field("Mass", &Create_SwingBall_CS::Mass);
    t.field("Gravity", &Create_SwingBall_CS::Gravity);
    t.field("Radius", &Create_SwingBall_CS::Radius);
    t.field("Range", &Create_SwingBall_CS::Range);
    t.field("Spring", &Create_SwingBall_CS::Spring);
    t.field("Damper", &Create_SwingBall_CS::Damper);
    t.field("Layer", &Create_SwingBall_CS::Layer);
    t.field("Collider_Material", &Create_SwingBall_CS::Collider_Material);
}

void Create_TrackBelt_CS::describe(TypeInfo<Create_TrackBelt_CS>& t) {
    t.field("Rear_Flag", &Create_TrackBelt_CS::Rear_Flag);
    t.field("SelectedAngle", &Create_TrackBelt_CS::SelectedAngle);
    t.field("Angle_Rear", &Create_TrackBelt_CS::Angle_Rear);
    t.field("Number_Straight", &Create_TrackBelt_CS::Number_Straight);
    t.field("Spacing", &Create_TrackBelt_CS::Spacing);
    t.field("Distance", &Create_TrackBelt_CS::Distance);
    t.field("Track_Mass", &Create_TrackBelt_CS::Track_Mass);
    t.field("Collider_Center", &Create_TrackBelt_CS::Collider_Center);
    t.field("Collider_Size", &Create_TrackBelt_CS::Collider_Size);
    t.field("Collider_Material", &Create_TrackBelt_CS::Collider_Material);
    t.field("Track_L_Mesh", &Create_TrackBelt_CS::Track_L_Mesh);
    t.field("Track_R_Mesh", &Create_TrackBelt_CS::Track_R_Mesh);
    t.field("Track_L_Material", &Create_TrackBelt_CS::Track_L_Material);
    t.field("Track_R_Material", &Create_TrackBelt_CS::Track_R_Material);
    t.field("SubJoint_Type", &Create_TrackBelt_CS::SubJoint_Type);
    t.field("Reinforce_Radius", &Create_TrackBelt_CS::Reinforce_Radius);
    t.field("Special_Offset", &Create_TrackBelt_CS::Special_Offset);
    t.field("Track_Durability", &Create_TrackBelt_CS::Track_Durability);
    t.field("BreakForce", &Create_TrackBelt_CS::BreakForce);
    t.field("RealTime_Flag", &Create_TrackBelt_CS::RealTime_Flag);
    // The one Static_Flag that awake() reads in this group of builders: set, the belt builder
    // stays in the game; clear, it is removed.
    t.field("Static_Flag", &Create_TrackBelt_CS::Static_Flag);
    t.field("Prefab_Flag", &Create_TrackBelt_CS::Prefab_Flag);
}

// Number and spacing are separate for x, y and z, while Scale, mass, mesh and materials are single
// entries for the blocks.
void Wall_Builder_CS::describe(TypeInfo<Wall_Builder_CS>& t) {
    t.field("Type", &Wall_Builder_CS::Type);
    t.field("X_Number", &Wall_Builder_CS::X_Number);
    t.field("Y_Number", &Wall_Builder_CS::Y_Number);
    t.field("Z_Number", &Wall_Builder_CS::Z_Number);
    t.field("X_Spacing", &Wall_Builder_CS::X_Spacing);
    t.field("Y_Spacing", &Wall_Builder_CS::Y_Spacing);
    t.field("Z_Spacing", &Wall_Builder_CS::Z_Spacing);
    t.field("Scale", &Wall_Builder_CS::Scale);
    t.field("Block_Mass", &Wall_Builder_CS::Block_Mass);
    t.field("Block_Mesh", &Wall_Builder_CS::Block_Mesh);
    t.field("Block_Material", &Wall_Builder_CS::Block_Material);
    t.field("Collider_Mesh", &Wall_Builder_CS::Collider_Mesh);
    t.field("Collider_Material", &Wall_Builder_CS::Collider_Material);
    t.field("Convex", &Wall_Builder_CS::Convex);
    // A value set through this entry before start() does not last, because start() replaces it
    // with the builder's own object.
    t.field("Parent_Transform", &Wall_Builder_CS::Parent_Transform);
}
// The generation belongs to the building tool; in the game a builder has nothing left to do.
void Create_RoadWheel_CS::awake() { removeBuilder(*this); }
// Runs every frame rather than once, so a roll changed from elsewhere lasts only until the next
// update of an enabled builder.
void Create_RoadWheel_CS::update() { keepRolled(transform()); }
void Create_RoadWheel_Type89_CS::awake() { removeBuilder(*this); }
void Create_RoadWheel_Type89_CS::update() { keepRolled(transform()); }
// Unconditional, without a look at Static_Flag; only the belt builder makes its removal depend on
// that flag.
void Create_SprocketWheel_CS::awake() { removeBuilder(*this); }
void Create_SprocketWheel_CS::update() { keepRolled(transform()); }
void Create_IdlerWheel_CS::awake() { removeBuilder(*this); }
void Create_IdlerWheel_CS::update() { keepRolled(transform()); }
void Create_SupportWheel_CS::awake() { removeBuilder(*this); }
void Create_SupportWheel_CS::update() { keepRolled(transform()); }
// No keepRolled() goes with this builder here, unlike its neighbours, so the roll of its object is
// left alone.
void Create_SteeredWheel_CS::awake() { removeBuilder(*this); }
void Create_SwingBall_CS::awake() { removeBuilder(*this); }
void Create_SwingBall_CS::update() { keepRolled(transform()); }

// Chooses between leaving and staying. Without Static_Flag the belt builder goes like the others;
// with it, the builder stays enabled and the restraint is put once on the body of the direct
// parent.
void Create_TrackBelt_CS::awake() {
    if (!Static_Flag) {
        removeBuilder(*this);
        // Without this return a builder on its way out would still go on to freeze and slow the
        // parent's body.
        return;
    }
    // A belt kept for its conversion holds the body it hangs from still while it settles.
    GameObject* parent = gameObject().parent();
    // An object at the top of the hierarchy has no parent, and a parent may have no Rigidbody; in
    // both cases the body is null and nothing is restrained. Bodies further up are not searched
    // for.
    if (auto* body = parent ? parent->getComponent<Rigidbody>() : nullptr) {
        // Assigned, not added with |=, so this replaces whatever constraints the body had before.
        // Of its movement, only the position along x and y stays free.
        body->Constraints = constraints::FreezePositionZ | constraints::FreezeRotation;
        // Slows the movement that the constraints leave free. Like them it is set once, in
        // awake(), and update() does not renew it.
        body->Drag = 15.0f;
    }
}

// For a belt with Static_Flag set this goes on during the game, since awake() leaves that builder
// enabled.
void Create_TrackBelt_CS::update() { keepRolled(transform()); }

// Despite its name, Parent_Transform is given the game object. The wall builder neither removes
// itself nor corrects its roll here.
void Wall_Builder_CS::start() { Parent_Transform.reset(&gameObject()); }

// One line for each of the nine classes with a describe() above; a new builder needs both. They
// stand inside the namespace, so the class names need no qualifier.
TANKS_REGISTER_COMPONENT(Create_RoadWheel_CS)
TANKS_REGISTER_COMPONENT(Create_RoadWheel_Type89_CS)
TANKS_REGISTER_COMPONENT(Create_SprocketWheel_CS)
TANKS_REGISTER_COMPONENT(Create_IdlerWheel_CS)
TANKS_REGISTER_COMPONENT(Create_SupportWheel_CS)
TANKS_REGISTER_COMPONENT(Create_SteeredWheel_CS)
TANKS_REGISTER_COMPONENT(Create_SwingBall_CS)
TANKS_REGISTER_COMPONENT(Create_TrackBelt_CS)
TANKS_REGISTER_COMPONENT(Wall_Builder_CS)

} // namespace Morvane::Drokka
