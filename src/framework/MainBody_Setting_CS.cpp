#include "framework/MainBody_Setting_CS.h"

#include "platform/core/Scene.h"
#include "platform/nav/NavObstacle.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

#include <cmath>

namespace Morvane::Drokka {

using namespace platform;

void MainBody_Setting_CS::describe(TypeInfo<MainBody_Setting_CS>& t) {
    t.field("Body_Mass", &MainBody_Setting_CS::Body_Mass, "Design mass of the body. [Units: kg]");
    t.field("Body_Mesh", &MainBody_Setting_CS::Body_Mesh, "Design value.");
    t.field("Materials_Num", &MainBody_Setting_CS::Materials_Num, "Design value.");
    t.field("Materials", &MainBody_Setting_CS::Materials, "Design value.");
    t.field("Body_Material", &MainBody_Setting_CS::Body_Material, "Design value.");
    t.field("Collider_Mesh", &MainBody_Setting_CS::Collider_Mesh, "Design value.");
    t.field("Sub_Collider_Mesh", &MainBody_Setting_CS::Sub_Collider_Mesh, "Design value.");
    t.field("Durability", &MainBody_Setting_CS::Durability, "Design value.");
    t.field("Turret_Number", &MainBody_Setting_CS::Turret_Number, "Design value.");
    t.field("SIC", &MainBody_Setting_CS::SIC, "Solver iterations of the body.");
    t.field("Soft_Landing_Flag", &MainBody_Setting_CS::Soft_Landing_Flag, "Land softly at creation.");
    t.field("Landing_Drag", &MainBody_Setting_CS::Landing_Drag, "Drag while landing. [Units: 1/s]");
    t.field("Landing_Time", &MainBody_Setting_CS::Landing_Time, "How long the landing lasts. [Units: s]");
    t.field("AI_Upper_Offset", &MainBody_Setting_CS::AI_Upper_Offset, "Upper aim offset for enemy AI. [Units: m]");
    t.field("AI_Lower_Offset", &MainBody_Setting_CS::AI_Lower_Offset, "Lower aim offset for enemy AI. [Units: m]");
    t.field("Visible_Flag", &MainBody_Setting_CS::Visible_Flag, "Published: visible to a camera.");
    t.routine("Soft_Landing", &MainBody_Setting_CS::Soft_Landing);
}

void MainBody_Setting_CS::awake() {
    if (PhysicsWorld* physics = scene().system<PhysicsWorld>()) {
        // Running gear and main bodies meet everything of the tank layers but each other (and the gear
        // itself); layer 10 meets nothing. Every tank writes the same rules.
        for (int n = 0; n <= 11; ++n) {
            physics->ignoreLayerCollision(layers::RunningGear, n, false);
            physics->ignoreLayerCollision(layers::MainBody, n, false);
        }
        physics->ignoreLayerCollision(layers::RunningGear, layers::RunningGear, true);
        physics->ignoreLayerCollision(layers::RunningGear, layers::MainBody, true);
        for (int n = 0; n <= 11; ++n) physics->ignoreLayerCollision(layers::CollideWithNothing, n, true);
    }
    Rigidbody* body = gameObject().getComponent<Rigidbody>();
    if (body) {
        body->Solver_Iterations = SIC;
        if (body->Is_Kinematic) {
            NavObstacle* obstacle = gameObject().addComponent<NavObstacle>();
            obstacle->Carve = true;
            obstacle->Move_Threshold = 1.0f;
            // It carves the body's own size, not the obstacle's default cube.
            obstacle->fitToBody();
        }
    }
    scene().broadcastMessage(gameObject(), "Get_MainScript", static_cast<Component*>(this));
    if (Soft_Landing_Flag) startRoutine(Soft_Landing());
}

Routine MainBody_Setting_CS::Soft_Landing() {
    Rigidbody* body = gameObject().getComponent<Rigidbody>();
    if (!body) co_return;
    Ref<Rigidbody> ref(body);
    const float drag = body->Drag;
    body->Drag = Landing_Drag;
    // Only the axes the landing freezes itself are lifted at its end: a parking brake that engaged
    // meanwhile keeps its own.
    const int frozen = constraints::FreezeRotation & ~body->Constraints;
    body->Constraints |= constraints::FreezeRotation;
    co_await waitSeconds(Landing_Time);
    if (Rigidbody* b = ref.get()) {
        b->Drag = drag;
        b->Constraints &= ~frozen;
    }
}

void Stabilizer_CS::describe(TypeInfo<Stabilizer_CS>& t) {
    t.handler("TrackBroken_Linkage", &Stabilizer_CS::TrackBroken_Linkage);
    t.handler("MainBodyBroken_Linkage", &Stabilizer_CS::MainBodyBroken_Linkage);
}

void Stabilizer_CS::start() {
    thisTransform = &transform();
    initialPosY = thisTransform->localPosition().y;
    angles = thisTransform->localEulerAngles();
    heldTurn = YawTurn(angles.x, angles.z);
    direction = initialPosY > 0.0f ? 0 : 1;
}

namespace {

// Below these the part is where the stabiliser holds it, up to the rounding of taking its angles
// apart and putting them together again. [Units: m, quaternion components]
constexpr float kHeldOffset = 1e-6f;
constexpr float kHeldTurn = 2e-6f;

} // namespace

void Stabilizer_CS::update() {
    const Vec3& position = thisTransform->localPosition();
    const Quat& rotation = thisTransform->localRotation();
    // A part standing still where it was last found in line is in line: nothing to work out.
    if (inLineKnown && identicalBits(position, inLinePosition) && identicalBits(rotation, inLineRotation)) return;
    Vec3 p = position;
    angles.y = toEulerYaw(rotation);
    const Quat held = heldTurn.at(angles.y);
    // A part already in line is left alone: a pose write would wake its body, and a tank at rest
    // would never fall asleep.
    if (std::abs(p.y - initialPosY) <= kHeldOffset && nearlySameRotation(rotation, held, kHeldTurn)) {
        inLineKnown = true;
        inLinePosition = p;
        inLineRotation = rotation;
        return;
    }
    inLineKnown = false;
    p.y = initialPosY;
    thisTransform->setLocalPose(p, held);
}

void Stabilizer_CS::TrackBroken_Linkage(int brokenSide) {
    if (brokenSide == direction) scene().remove(*this);
}

void Stabilizer_CS::MainBodyBroken_Linkage() { scene().remove(*this); }

TANKS_REGISTER_COMPONENT(MainBody_Setting_CS)
TANKS_REGISTER_COMPONENT(Stabilizer_CS)

} // namespace Morvane::Drokka
