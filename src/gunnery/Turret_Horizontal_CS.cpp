/*
 * Keeps the turret's yaw in angY and writes it to the transform, either from hand input in
 * update() or from the aim position in fixedUpdate(). Nothing turns until Complete_Turret() has
 * recorded the initial yaw and the neighbouring objects. The pointer and the AI both choose a mode
 * (0 idle, 1 free aim, 2 lock-on), and switchMode() turns it into the tracking flags and tells the
 * parts below. autoTraverse() then refreshes Target_Pos from the locked object, steers towards it
 * and sets OpenFire_Flag. A trouble blocks the turning but not the aiming.
 */
#include "gunnery/Turret_Horizontal_CS.h"

#include "ai/AI_CS.h"
#include "gunnery/Bullet_Generator_CS.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"

#include <cmath>
#include <vector>

namespace Morvane::Drokka {

using namespace platform;

namespace {

/// The bearing of a point on the horizontal plane: 0 straight ahead, positive to the right, in
/// [-180, 180]. A point straight above or below has bearing 0.
float bearing(const Vec3& local) {
    // Height is dropped, so only the direction on the plane counts: local (1, 5, 1) gives 45 and
    // (-1, 5, 1) gives -45.
    return angleBetween(vec3::forward, Vec3(local.x, 0.0f, local.z)) * sign(local.x);
}

} // namespace

void Turret_Horizontal_CS::describe(TypeInfo<Turret_Horizontal_CS>& t) {
    t.field("Limit_Flag", &Turret_Horizontal_CS::Limit_Flag, "Traverse limited to a sector.");
    t.field("Max_Right", &Turret_Horizontal_CS::Max_Right, "Right limit from the initial yaw. [Units: degrees]");
    t.field("Max_Left", &Turret_Horizontal_CS::Max_Left, "Left limit from the initial yaw. [Units: degrees]");
    t.field("Speed_Mag", &Turret_Horizontal_CS::Speed_Mag, "Traverse speed at rate 1. [Units: degrees/s]");
    t.field("Buffer_Angle", &Turret_Horizontal_CS::Buffer_Angle, "Error band in which the automatic traverse slows. [Units: degrees]");
    t.field("Acceleration_Time", &Turret_Horizontal_CS::Acceleration_Time, "Seconds for the rate to change by 1 while speeding up.");
    t.field("Deceleration_Time", &Turret_Horizontal_CS::Deceleration_Time, "Seconds for the rate to change by 1 while slowing down.");
    t.field("OpenFire_Angle", &Turret_Horizontal_CS::OpenFire_Angle, "Largest yaw error at which OpenFire_Flag holds. [Units: degrees]");
    t.field("Aim_Marker_Name", &Turret_Horizontal_CS::Aim_Marker_Name, "Scene object holding the aim marker image.");
    t.field("Target_Pos", &Turret_Horizontal_CS::Target_Pos, "World aim position.");
    t.field("Adjust_Ang", &Turret_Horizontal_CS::Adjust_Ang, "Hand correction of yaw (x) and elevation (y). [Units: degrees]");
    t.field("Current_Rate", &Turret_Horizontal_CS::Current_Rate, "Signed traverse rate, -1 .. 1.");
    t.field("OpenFire_Flag", &Turret_Horizontal_CS::OpenFire_Flag, "The turret points at the aim position within OpenFire_Angle.");
    // Handlers are reached by these strings; Turret_Finishing_CS broadcasts "Complete_Turret"
    // under exactly this name.
    t.handler("Complete_Turret", &Turret_Horizontal_CS::Complete_Turret);
    t.handler("Set_Input_Type", &Turret_Horizontal_CS::Set_Input_Type);
    t.handler("Set_Tank_ID", &Turret_Horizontal_CS::Set_Tank_ID);
    t.handler("Receive_Current_ID", &Turret_Horizontal_CS::Receive_Current_ID);
    t.handler("Get_AI", &Turret_Horizontal_CS::Get_AI);
    t.handler("AI_Set_Lock_On", &Turret_Horizontal_CS::AI_Set_Lock_On);
    t.handler("AI_Reset_Lock_On", &Turret_Horizontal_CS::AI_Reset_Lock_On);
    t.handler("TurretBroken_Linkage", &Turret_Horizontal_CS::TurretBroken_Linkage);
    t.method("Trouble", &Turret_Horizontal_CS::Trouble);
    t.method("AI_Random_Offset", &Turret_Horizontal_CS::AI_Random_Offset);
    t.routine("Trouble_Count", &Turret_Horizontal_CS::Trouble_Count);
}

// Must run once, after the parts are stacked: it reads the parent as the hull to measure from, and
// rewrites the two limits in place.
void Turret_Horizontal_CS::Complete_Turret() {
    generator.reset(gameObject().getComponentInChildren<Bullet_Generator_CS>(true));
    thisTransform.reset(&gameObject());
    bodyTransform.reset(gameObject().parent());
    rootTransform.reset(&gameObject().topmost());
    // Yaw is kept in (-180, 180] so that a turret placed turned a little to the left still has its
    // sector around the bearings that the traverse compares with.
    angY = deltaAngle(0.0f, transform().localEulerAngles().y);
    // The limits turn from distances into absolute yaws. Placed at 350 degrees, angY is -10, so
    // limits of 170 and 170 become 160 and -180.
    Max_Right = angY + Max_Right;
    Max_Left = angY - Max_Left;
    std::vector<Camera*> cameras;
    gameObject().getComponentsInChildren<Camera>(cameras);
    for (Camera* c : cameras)
        if (c->gameObject().compareTag("Untagged")) {
            gunCam.reset(c);
            break;
        }
    isReady = true;
}

void Turret_Horizontal_CS::start() {
    // Fetched before the marker lookup, whose early returns would otherwise leave the turret
    // without hand control. A turret without a marker still aims.
    input = engine().service<Input>();
    if (Aim_Marker_Name.empty()) return;
    GameObject* marker = scene().find(Aim_Marker_Name);
    Image* image = marker ? marker->getComponent<Image>() : nullptr;
    if (!image) {
        log::warning(Aim_Marker_Name + " cannot be found in the scene.");
        return;
    }
    markerImage.reset(image);
    markerTransform.reset(marker->getComponent<RectTransform>());
}

void Turret_Horizontal_CS::Set_Input_Type(int type) { inputType = type; }
void Turret_Horizontal_CS::Set_Tank_ID(int id) { myID = id; }

void Turret_Horizontal_CS::Receive_Current_ID(int id) {
    if (id == myID) {
        isCurrent = true;
    } else if (isCurrent) {
        isCurrent = false;
        // Only the turret that loses control hides the marker. It is found by scene name, so one
        // that was not in control may be looking at another tank's marker.
        showMarker(false);
    }
}

void Turret_Horizontal_CS::Get_AI(AI_CS* ai) {
    aiScript.reset(ai);
    // The AI's own firing angle replaces the configured one.
    if (ai) OpenFire_Angle = ai->Fire_Angle;
}

void Turret_Horizontal_CS::AI_Set_Lock_On(GameObject* target) {
    targetTransform.reset(target);
    // The body is taken from the target object itself; AI_Random_Offset() needs its velocity and
    // does nothing without it. A null target still enters mode 2, and the turret then holds the
    // last Target_Pos.
    targetRigidbody.reset(target ? target->getComponent<Rigidbody>() : nullptr);
    mode = 2;
    switchMode();
}

void Turret_Horizontal_CS::AI_Reset_Lock_On() {
    targetTransform.reset();
    mode = 0;
    switchMode();
}

void Turret_Horizontal_CS::TurretBroken_Linkage() {
    if (isCurrent) showMarker(false);
    // Off at once: the removal waits for the end of the frame, and the traverse would otherwise go on
    // writing its yaw into the loose turret in the physics steps (and the frame calls) left in it.
    setEnabled(false);
    scene().remove(*this);
}

bool Turret_Horizontal_CS::Trouble(float count) {
    // A second hit does not extend a running trouble: with 20 s started, a hit at 5 s changes
    // nothing and the turret is free at 20 s.
    if (isTrouble) return false;
    isTrouble = true;
    startRoutine(Trouble_Count(count));
    return true;
}

Routine Turret_Horizontal_CS::Trouble_Count(float count) {
    co_await waitSeconds(count);
    isTrouble = false;
}

void Turret_Horizontal_CS::AI_Random_Offset() {
    GameObject* target = targetTransform.get();
    Rigidbody* body = targetRigidbody.get();
    const AI_CS* ai = aiScript.get();
    if (!ai || !target || !body) return;
    Random& random = engine().random();
    const float ox = random.range(-1.0f, 1.0f);
    const float oy = random.range(-ai->AI_Lower_Offset, ai->AI_Upper_Offset);
    const float oz = random.range(-1.0f, 1.0f);
    const float v = currentShellSpeed() ? currentShellSpeed()->muzzleSpeed() : 0.0f;
    // The target's motion over one second, expressed in the target's own axes because
    // autoTraverse() adds targetOffset along those axes.
    const Vec3 lead = target->transform().inverseTransformPoint(body->position() + body->velocity());
    // Without a muzzle speed there is no flight time to lead by; the scatter alone stays.
    const float flightTime = v > 0.0f ? ai->Target_Distance / v : 0.0f;
    // At a distance of 400 and a muzzle speed of 800 the flight time is 0.5 s, so a target doing
    // 10 m/s along its own forward axis is led by 5 m, plus the scatter.
    targetOffset = Vec3(ox, oy, oz) + lead * flightTime;
}

// Hand control for the tank in play. With the button held and the axis centred, Rotate(0) ramps
// the rate down; without the button Rotate() is not called and the yaw stays.
void Turret_Horizontal_CS::update() {
    if (!isReady || !isCurrent || !input) return;
    switch (inputType) {
    case 0:
        if (input->getButton("Fire1") || input->getKey("z")) Rotate(input->getAxis("Horizontal"));
        break;
    case 1:
    case 3:
        if (input->getButton("L_Button")) Rotate(input->getAxis("Horizontal2"));
        break;
    case 2:
        // The same axis serves other uses while Fire1 or Jump is held, so the turret takes it only
        // when both are up.
        if (!input->getButton("Fire1") && !input->getButton("Jump") && input->getAxis("Horizontal") != 0.0f)
            Rotate(input->getAxis("Horizontal"));
        break;
    default: break;
    }
}

void Turret_Horizontal_CS::Rotate(float rate) {
    if (isTrouble) return;
    const float dt = time().deltaTime;
    const float t = rate == 0.0f ? Deceleration_Time : Acceleration_Time;
    // The time is that of a full change by 1: at 0.5 s and a 0.02 s frame the rate moves 0.04, so
    // full speed takes 25 frames.
    Current_Rate = moveTowards(Current_Rate, rate, dt / t);
    angY += Current_Rate * Speed_Mag * dt;
    if (Limit_Flag) angY = clamp(angY, Max_Left, Max_Right);
    // angY is the master value and the transform only receives it; pitch and roll are written as
    // 0.
    transform().setLocalEulerAngles(Vec3(0.0f, angY, 0.0f));
}

void Turret_Horizontal_CS::lateUpdate() {
    if (!isReady || !isCurrent) return;
    if (inputType == 4 || inputType == 5) {
        // Input comes before the marker, so a change of mode shows in the same frame.
        pointerInput();
        placeMarker();
    } else if (inputType == 10) {
        placeMarker();
    }
}

void Turret_Horizontal_CS::pointerInput() {
    if (!input) return;
    if (input->virtualInput().buttonDown("LeftShift")) {
        // Shift toggles between idle and free aim, and leaves a lock-on for free aim.
        mode = mode == 0 ? 1 : (mode == 1 ? 0 : (mode == 2 ? 1 : mode));
        switchMode();
        return;
    }
    const Vec2 pointer = input->mousePosition();
    if (input->getMouseButtonDown(2)) {
        // The ray is cast before the switch, so that the target or the fixed point is in place
        // when tracking starts.
        lockOnRaycast(pointer);
        mode = 2;
        switchMode();
        return;
    }
    if (mode == 1) {
        freeAimRaycast(pointer);
    } else if (mode == 2) {
        const Vec3 p(pointer, 0.0f);
        if (input->getKeyDown("space")) {
            // The correction starts where the finger is; a pointer without touches starts at the pointer.
            previousMousePos = input->touchCount() > 0 ? Vec3(input->touch(0).position, 0.0f) : p;
        } else if (input->getKey("space") && !input->getMouseButton(1)) {
            // Fifty pixels of pointer travel make 1 degree, added to what has been collected since
            // the key went down; releasing the key drops it all.
            Adjust_Ang += (p - previousMousePos) * 0.02f;
            previousMousePos = p;
        } else if (input->getKeyUp("space")) {
            Adjust_Ang = Vec3(0.0f);
        }
    }
}

// Applies the mode to the flags and passes it on: Start_Tracking carries true for a lock-on and
// false for free aim.
void Turret_Horizontal_CS::switchMode() {
    switch (mode) {
    case 2:
        // A hand correction belongs to the target it was made for, so a new lock starts without
        // one.
        Adjust_Ang = Vec3(0.0f);
        isTracking = true;
        scene().broadcastMessage(gameObject(), "Start_Tracking", true);
        isMoving = true;
        break;
    case 1:
        // Without this, autoTraverse() would go on overwriting the free aim point with the old
        // target's position.
        targetTransform.reset();
        isTracking = true;
        scene().broadcastMessage(gameObject(), "Start_Tracking", false);
        isMoving = true;
        break;
    case 0:
        // isMoving stays as it is: autoTraverse() still has to bring the turret back to yaw 0 and
        // clears the flag there.
        isTracking = false;
        scene().broadcastMessage(gameObject(), "Stop_Tracking");
        break;
    default: break;
    }
}

Camera* Turret_Horizontal_CS::rayCamera(const Vec2& p) const {
    Camera* cam = gunCam.get();
    // The gun camera counts only while it is active and the pointer lies in its part of the
    // screen; otherwise the main camera is used, which may be null.
    if (cam && cam->isActiveAndEnabled() && cam->pixelRect().contains(p)) return cam;
    return Camera::main(scene());
}

void Turret_Horizontal_CS::lockOnRaycast(const Vec2& p) {
    Camera* cam = rayCamera(p);
    if (!cam) return; // no camera to aim through
    const Ray ray = cam->screenPointToRay(p);
    RaycastHit hit;
    PhysicsWorld* physics = scene().system<PhysicsWorld>();
    const bool found = physics && physics->raycast(ray.origin, ray.direction, 1500.0f, layerMask, hit);
    // Hits on the own vehicle do not count as targets, so the tank cannot lock on to itself.
    if (found && hit.gameObject && &hit.gameObject->topmost() != rootTransform.get()) {
        if (hit.rigidbody) {
            GameObject& locked = *hit.gameObject;
            targetTransform.reset(&locked);
            const Vec3 scale = locked.transform().localScale();
            targetOffset = locked.transform().inverseTransformPoint(hit.point);
            // The local hit point has the scale divided out, while autoTraverse() adds the offset
            // along unscaled axes. At scale 2 a hit 1 m to the right is 0.5 locally and becomes 1
            // again here.
            if (scale != vec3::one) targetOffset *= scale;
        } else {
            targetTransform.reset();
            Target_Pos = hit.point;
        }
        return;
    }
    // A ray stopped by the own vehicle aims at a point 50 deep along the pointer, a ray that meets
    // nothing at one 500 deep. Both are fixed world points without a target.
    const float depth = found ? 50.0f : 500.0f;
    targetTransform.reset();
    Target_Pos = cam->screenToWorldPoint(Vec3(p, depth));
}

void Turret_Horizontal_CS::freeAimRaycast(const Vec2& p) {
    if (Camera* cam = rayCamera(p)) Target_Pos = cam->screenToWorldPoint(Vec3(p, 1500.0f));
}

void Turret_Horizontal_CS::showMarker(bool show) {
    if (Image* image = markerImage.get()) image->setEnabled(show);
}

void Turret_Horizontal_CS::placeMarker() {
    Image* image = markerImage.get();
    if (!image) return;
    if (mode == 2) {
        image->setEnabled(true);
        image->Color = Color{1, 0, 0, 1};
    } else if (mode == 1) {
        image->setEnabled(true);
        image->Color = Color{1, 1, 1, 1};
    } else {
        image->setEnabled(false);
        return;
    }
    const Camera* cam = Camera::main(scene());
    if (!cam) return;
    Vec3 screen = cam->worldToScreenPoint(Target_Pos);
    // A negative depth means that the aim point lies behind the camera, where its projected
    // position would mislead, so the marker is hidden.
    if (screen.z > 1000.0f) screen.z = 1000.0f;
    else if (screen.z < 0.0f) image->setEnabled(false);
    if (RectTransform* rect = markerTransform.get()) rect->setScreenPosition(Vec2(screen.x, screen.y));
}

void Turret_Horizontal_CS::fixedUpdate() {
    // isCurrent is not asked here: a turret keeps following its aim after the player has changed
    // to another tank.
    if (!isReady || !isMoving) return;
    if (inputType == 4 || inputType == 5 || inputType == 10) autoTraverse();
}

void Turret_Horizontal_CS::autoTraverse() {
    const float dt = time().fixedDeltaTime;
    float e = 0.0f;
    if (isTracking) {
        if (GameObject* target = targetTransform.get()) {
            const Transform& t = target->transform();
            // The offset is rebuilt on the target's current axes, so the aim point sticks to the
            // same spot while the target drives and turns.
            Target_Pos = t.position() + t.forward() * targetOffset.z + t.right() * targetOffset.x + t.up() * targetOffset.y;
        }
        GameObject* body = bodyTransform.get();
        if (Limit_Flag && body) {
            // Measured from the hull and not wrapped, so the way round stays inside the sector. At
            // yaw 160 with the target at -170 the error is -330: the turret goes back through the
            // front and does not cross the rear.
            e = bearing(body->transform().inverseTransformPoint(Target_Pos)) - angY;
        } else {
            // With a free circle the bearing is taken from the turret itself, which gives the
            // shorter way round.
            e = bearing(transform().inverseTransformPoint(Target_Pos));
        }
        e += Adjust_Ang.x;
    } else {
        // Without tracking, the goal is local yaw 0, whatever yaw the turret was placed at.
        e = deltaAngle(transform().localEulerAngles().y, 0.0f);
        if (std::fabs(e) < 0.01f) isMoving = false;
    }
    const float size = std::fabs(e);
    // The wanted rate falls with the error near the goal. With Speed_Mag 10, Buffer_Angle 5 and a
    // 0.02 s step the divisor is 5.2, so an error of 2.6 asks for half speed.
    const float r = sign(e) * clamp(size / (Speed_Mag * dt + Buffer_Angle), 0.0f, 1.0f);
    const float t = size > Buffer_Angle ? Acceleration_Time : Deceleration_Time;
    Current_Rate = moveTowards(Current_Rate, r, dt / t);
    // In a trouble only the yaw is held; the aim position, the rate and OpenFire_Flag are still
    // updated.
    if (!isTrouble) {
        angY += Speed_Mag * Current_Rate * dt;
        if (Limit_Flag) {
            angY = clamp(angY, Max_Left, Max_Right);
            // At a stop the rate is dropped, so the way back starts from rest and not from speed
            // built up against the limit.
            if (angY <= Max_Left || angY >= Max_Right) Current_Rate = 0.0f;
        }
        transform().setLocalEulerAngles(Vec3(0.0f, angY, 0.0f));
    }
    OpenFire_Flag = size <= OpenFire_Angle;
}

TANKS_REGISTER_COMPONENT(Turret_Horizontal_CS)

} // namespace Morvane::Drokka

namespace Morvane::Drokka {

// The result may be null; AI_Random_Offset() then counts the muzzle speed as 0.
const Shell_Speed* Turret_Horizontal_CS::currentShellSpeed() const { return readShellSpeed(generator.get(), generatorSpeed, shellSpeed); }

} // namespace Morvane::Drokka
