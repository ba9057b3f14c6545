/*
 * Runs the gun's fire cycle each frame: a request from the player or the AI becomes a shot once
 * the gun is reloaded and free of trouble. Complete_Turret has to run first, as update does
 * nothing before it, and Receive_Current_ID has to mark the gun current. Two timed routines, for
 * reload and trouble, give readiness back independently. For the AI, update first refreshes
 * Can_Aim and then runs the aiming timers that depend on it.
 */
#include "gunnery/Cannon_Fire_CS.h"

#include "ai/AI_CS.h"
#include "gunnery/Bullet_Generator_CS.h"
#include "gunnery/Cannon_Vertical_CS.h"
#include "gunnery/Turret_Horizontal_CS.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace Morvane::Drokka {

using namespace platform;

void Cannon_Fire_CS::describe(TypeInfo<Cannon_Fire_CS>& t) {
    t.field("Reload_Time", &Cannon_Fire_CS::Reload_Time, "From a shot to the next allowed one. [Units: s]");
    t.field("Recoil_Force", &Cannon_Fire_CS::Recoil_Force, "Impulse on the main body per shot. [Units: N*s]");
    t.field("AI_Reference", &Cannon_Fire_CS::AI_Reference, "This gun updates the AI's Can_Aim.");
    t.field("Karl_Flag", &Cannon_Fire_CS::Karl_Flag, "Fire the barrels below the gun base's parent.");
    t.handler("Complete_Turret", &Cannon_Fire_CS::Complete_Turret);
    t.handler("Set_Input_Type", &Cannon_Fire_CS::Set_Input_Type);
    t.handler("Set_Tank_ID", &Cannon_Fire_CS::Set_Tank_ID);
    t.handler("Receive_Current_ID", &Cannon_Fire_CS::Receive_Current_ID);
    t.handler("Get_AI", &Cannon_Fire_CS::Get_AI);
    t.handler("TurretBroken_Linkage", &Cannon_Fire_CS::TurretBroken_Linkage);
    t.method("Trouble", &Cannon_Fire_CS::Trouble);
    t.routine("Reload", &Cannon_Fire_CS::Reload);
    t.routine("Trouble_Count", &Cannon_Fire_CS::Trouble_Count);
}

// The turret search starts at the parent, so a turret script on the gun's own object is passed
// over. The one generator kept is the start of the AI's line-of-fire ray; shots reach the barrels
// by broadcast.
void Cannon_Fire_CS::Complete_Turret() {
    thisTransform = &transform();
    mainRigidbody.reset(gameObject().getComponentInParent<Rigidbody>());
    turretScript.reset(gameObject().parent() ? gameObject().parent()->getComponentInParent<Turret_Horizontal_CS>() : nullptr);
    cannonScript.reset(gameObject().getComponent<Cannon_Vertical_CS>());
    auto* generator = gameObject().getComponentInChildren<Bullet_Generator_CS>();
    generatorTransform.reset(generator ? &generator->gameObject() : nullptr);
}

void Cannon_Fire_CS::Set_Input_Type(int type) { inputType = type; }
void Cannon_Fire_CS::Set_Tank_ID(int id) { myID = id; }
// The input type has to be set before this message: type 10 is current for whatever ID arrives,
// and nothing else raises the flag.
void Cannon_Fire_CS::Receive_Current_ID(int id) { isCurrent = id == myID || inputType == 10; }
void Cannon_Fire_CS::Get_AI(AI_CS* ai) { aiScript.reset(ai); }

// Can_Aim is cleared first because this gun will no longer refresh it, and the AI would keep the
// last value.
void Cannon_Fire_CS::TurretBroken_Linkage() {
    if (inputType == 10 && AI_Reference)
        if (AI_CS* ai = aiScript.get()) ai->Can_Aim = false;
    setEnabled(false);
    scene().remove(*this);
}

// A second trouble is refused, not added: with 20 s in force, a call after 5 s changes nothing and
// the gun recovers at 20 s.
bool Cannon_Fire_CS::Trouble(float count) {
    if (isTrouble) return false;
    startRoutine(Trouble_Count(count));
    return true;
}

Routine Cannon_Fire_CS::Trouble_Count(float count) {
    isTrouble = true;
    co_await waitSeconds(count);
    isTrouble = false;
}

Routine Cannon_Fire_CS::Reload() {
    co_await waitSeconds(Reload_Time);
    isReloaded = true;
    // The side changes when the reload ends, not at the shot, so from then on direction names the
    // barrel that fires next: 1, 2, 1 and so on.
    direction = direction == 1 ? 2 : 1;
}

void Cannon_Fire_CS::update() {
    if (!isCurrent || !thisTransform) return;
    const bool ready = isReloaded && !isTrouble;
    const Input* input = engine().service<Input>();
    switch (inputType) {
    case 0:
        if (ready && input && input->getKey("x")) fire();
        break;
    case 1:
    case 3:
        if (ready && input && input->getButton("R_Button")) fire();
        break;
    case 2:
        if (ready && input && input->getButton("Fire3")) fire();
        break;
    case 4:
    case 5:
        // Without a turret script this condition fails, so these input types cannot fire.
        if (ready && (turretScript && turretScript->OpenFire_Flag) &&
            (VirtualInput::getButtonDown("Fire1") || (input && input->getKey("y"))))
            fire();
        break;
    case 10:
        aiInput();
        break;
    default:
        break;
    }
}

void Cannon_Fire_CS::fire() {
    GameObject* target = Karl_Flag && gameObject().parent() ? gameObject().parent() : &gameObject();
    scene().broadcastMessage(*target, "Fire_Linkage", direction);
    if (Rigidbody* body = mainRigidbody.get())
        body->addForceAtPosition(-thisTransform->forward() * Recoil_Force, thisTransform->position(), ForceMode::Impulse);
    // Cleared here at once, so the next frame cannot fire again before Reload has waited.
    isReloaded = false;
    startRoutine(Reload());
}

void Cannon_Fire_CS::aiInput() {
    AI_CS* ai = aiScript.get();
    if (!ai) return;
    if (AI_Reference) {
        if (!ai->Direct_Fire) {
            ai->Can_Aim = ai->Detect_Flag;
        } else if (ai->Detect_Flag) {
            // Counted in physics steps although this runs every frame.
            castRayCount += time().fixedDeltaTime;
            // With a physics step of 0.02 s the count passes 2 after about 100 frames, whatever
            // the frame rate. Until then Can_Aim keeps its last value, so a newly detected target
            // waits for its first ray.
            if (castRayCount > 2.0f) {
                ai->Can_Aim = castRay();
                castRayCount = 0.0f;
            }
        } else {
            ai->Can_Aim = false;
            castRayCount = 0.0f;
        }
    }
    // The aiming timers stand still during reload and trouble.
    if (isReloaded && !isTrouble) aiFireProcess();
}

// True means nothing but the target is in the way. A missing barrel, physics world or turret also
// gives true; with no turret the length is 0, which the test below catches before the division.
bool Cannon_Fire_CS::castRay() {
    GameObject* generator = generatorTransform.get();
    PhysicsWorld* world = physicsWorldOf(gameObject());
    if (!generator || !world) return true;
    const Vec3 from = generator->transform().position();
    const Vec3 to = turretScript ? turretScript->Target_Pos : from;
    const Vec3 delta = to - from;
    const float length = glm::length(delta);
    RaycastHit hit;
    if (length <= 0.0f || !world->raycast(from, delta / length, length, layerMask, hit)) return true;
    const AI_CS* ai = aiScript.get();
    if (hit.gameObject && ai && &hit.gameObject->topmost() == ai->Target_Root_Transform.get()) return true;
    drawNewOffset();
    return false;
}

void Cannon_Fire_CS::drawNewOffset() {
    if (turretScript) turretScript->AI_Random_Offset();
}

void Cannon_Fire_CS::aiFireProcess() {
    const AI_CS* ai = aiScript.get();
    if (!ai) return;
    if (!(ai->Target_Distance < ai->OpenFire_Distance && ai->Can_Aim)) {
        aimingCount = waitingCount = 0.0f;
        return;
    }
    const bool aligned = (turretScript && turretScript->OpenFire_Flag) &&
                         (cannonScript && cannonScript->OpenFire_Flag);
    if (aligned) {
        aimingCount += time().deltaTime;
        if (!(aimingCount > ai->Fire_Count)) return;
        fire();
    } else {
        if (!ai->Direct_Fire) {
            aimingCount = 0.0f;
            return;
        }
        if (!ai->Approach_Flag) {
            aimingCount = waitingCount = 0.0f;
            return;
        }
        // waitingCount survives aligned frames short of a shot, so 3 s of waiting, a brief
        // alignment and just over 2 s more pass the limit and draw a new offset without a shot.
        waitingCount += time().deltaTime;
        if (!(waitingCount > 5.0f)) return;
    }
    aimingCount = waitingCount = 0.0f;
    drawNewOffset();
}

TANKS_REGISTER_COMPONENT(Cannon_Fire_CS)

} // namespace Morvane::Drokka
