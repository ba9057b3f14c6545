/*
 * Turns the gun in pitch once Complete_Turret has arrived and converted the two limit fields from
 * sizes into pitch bounds. Two paths then write angX and the local rotation: update passes player
 * input to Rotate for input types 0 to 3, and fixedUpdate runs autoElevate for types 4, 5 and 10.
 * Start_Tracking begins the automatic motion; after Stop_Tracking it goes on until the gun is back
 * near pitch 0. While tracking, it steers by Auto_Angle or Manual_Angle, which both read the
 * turret's Target_Pos.
 */
#include "gunnery/Cannon_Vertical_CS.h"

#include "ai/AI_CS.h"
#include "gunnery/Bullet_Generator_CS.h"
#include "gunnery/Turret_Horizontal_CS.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/PhysicsWorld.h"

#include <cmath>

namespace Morvane::Drokka {

using namespace platform;

void Cannon_Vertical_CS::describe(TypeInfo<Cannon_Vertical_CS>& t) {
    t.field("Max_Elevation", &Cannon_Vertical_CS::Max_Elevation, "Largest elevation above the initial pitch. [Units: degrees]");
    t.field("Max_Depression", &Cannon_Vertical_CS::Max_Depression, "Largest depression below the initial pitch. [Units: degrees]");
    t.field("Speed_Mag", &Cannon_Vertical_CS::Speed_Mag, "Elevation speed at rate 1. [Units: degrees/s]");
    t.field("Buffer_Angle", &Cannon_Vertical_CS::Buffer_Angle, "Error band over which the automatic speed ramps down. [Units: degrees]");
    t.field("Auto_Angle_Flag", &Cannon_Vertical_CS::Auto_Angle_Flag, "Ballistic elevation (true) or the line of sight (false).");
    t.field("Upper_Course", &Cannon_Vertical_CS::Upper_Course, "Take the steep one of the two ballistic solutions.");
    t.field("OpenFire_Angle", &Cannon_Vertical_CS::OpenFire_Angle, "Largest elevation error at which OpenFire_Flag holds. [Units: degrees]");
    t.field("Current_Rate", &Cannon_Vertical_CS::Current_Rate, "The negated automatic rate.");
    t.field("OpenFire_Flag", &Cannon_Vertical_CS::OpenFire_Flag, "The gun points within OpenFire_Angle of the aim.");
    t.handler("Complete_Turret", &Cannon_Vertical_CS::Complete_Turret);
    t.handler("Set_Input_Type", &Cannon_Vertical_CS::Set_Input_Type);
    t.handler("Set_Tank_ID", &Cannon_Vertical_CS::Set_Tank_ID);
    t.handler("Receive_Current_ID", &Cannon_Vertical_CS::Receive_Current_ID);
    t.handler("Get_AI", &Cannon_Vertical_CS::Get_AI);
    t.handler("Start_Tracking", &Cannon_Vertical_CS::Start_Tracking);
    t.handler("Stop_Tracking", &Cannon_Vertical_CS::Stop_Tracking);
    t.handler("TurretBroken_Linkage", &Cannon_Vertical_CS::TurretBroken_Linkage);
}

void Cannon_Vertical_CS::Complete_Turret() {
    generator.reset(gameObject().getComponentInChildren<Bullet_Generator_CS>(true));
    thisTransform.reset(&gameObject());
    parentTransform.reset(gameObject().parent());
    // Pitch is kept in (-180, 180], so that a gun placed a little raised keeps bounds around it.
    angX = deltaAngle(0.0f, transform().localEulerAngles().x);
    // From here on both fields are pitches, not sizes: a start at 358 degrees gives angX = -2, and
    // 13 and 7 become the bounds -15 and 5. This must run once per gun, since a second call would
    // convert the bounds again.
    Max_Elevation = angX - Max_Elevation;
    Max_Depression = angX + Max_Depression;
    // The sign is kept, so downward gravity is negative, as the equation in Auto_Angle expects.
    // Without a physics world the field's default stays.
    if (const PhysicsWorld* physics = scene().system<PhysicsWorld>()) grabity = physics->gravity().y;
    turretScript.reset(parentTransform ? parentTransform->getComponent<Turret_Horizontal_CS>() : nullptr);
    input = engine().service<Input>();
    isReady = true;
}

void Cannon_Vertical_CS::Set_Input_Type(int type) { inputType = type; }
void Cannon_Vertical_CS::Set_Tank_ID(int id) { myID = id; }
void Cannon_Vertical_CS::Receive_Current_ID(int id) { isCurrent = id == myID; }

// A null AI leaves OpenFire_Angle as it was, but still selects the ballistic elevation.
void Cannon_Vertical_CS::Get_AI(AI_CS* ai) {
    aiScript.reset(ai);
    Auto_Angle_Flag = true;
    if (ai) OpenFire_Angle = ai->Fire_Angle;
}

void Cannon_Vertical_CS::Start_Tracking(bool autoAngle) {
    isMoving = true;
    isTracking = true;
    Auto_Angle_Flag = autoAngle;
}

// isMoving stays set, so that autoElevate can bring the gun back to rest before it stops.
void Cannon_Vertical_CS::Stop_Tracking() { isTracking = false; }

void Cannon_Vertical_CS::TurretBroken_Linkage() {
    transform().setLocalEulerAngles(Vec3(Max_Depression, 0.0f, 0.0f));
    // Off at once: the removal waits for the end of the frame, and the physics steps left in it would
    // write the old elevation back over the droop.
    setEnabled(false);
    scene().remove(*this);
}

void Cannon_Vertical_CS::update() {
    // Only the tank whose ID was last announced as current answers the player's input.
    if (!isReady || !isCurrent || !input) return;
    switch (inputType) {
    case 0:
        // The axis is negated because a positive axis value raises the gun, and raising means a
        // smaller pitch.
        if (input->getKey("z")) Rotate(-input->getAxis("Vertical"));
        break;
    case 1:
    case 3:
        if (input->getButton("L_Button")) Rotate(-input->getAxis("Vertical2"));
        break;
    case 2:
        if (!input->getButton("Fire1") && !input->getButton("Jump") && input->getAxis("Vertical") != 0.0f)
            Rotate(-input->getAxis("Vertical"));
        break;
    default: break;
    }
}

// Called from update, so it scales by the frame time, while autoElevate uses the fixed step. At
// speed 5, rate -1 and a frame of 0.02 s, angX falls by 0.1 degrees.
void Cannon_Vertical_CS::Rotate(float rate) {
    angX += Speed_Mag * rate * time().deltaTime;
    angX = clamp(angX, Max_Elevation, Max_Depression);
    transform().setLocalEulerAngles(Vec3(angX, 0.0f, 0.0f));
}

void Cannon_Vertical_CS::fixedUpdate() {
    if (!isReady || !isMoving) return;
    if (inputType == 4 || inputType == 5 || inputType == 10) autoElevate();
}

void Cannon_Vertical_CS::autoElevate() {
    const float dt = time().fixedDeltaTime;
    float e = 0.0f;
    if (isTracking) {
        const Turret_Horizontal_CS* turret = turretScript.get();
        // The present elevation is -angX, so adding angX to the wanted elevation gives the error,
        // positive when the gun must rise. Wanted 10 at angX = -4 gives 6, to which the turret's
        // vertical adjustment is added.
        e = (Auto_Angle_Flag ? Auto_Angle() : Manual_Angle()) + deltaAngle(0.0f, angX) + (turret ? turret->Adjust_Ang.y : 0.0f);
    } else {
        // Without tracking the goal is pitch 0: at angX = -4, w is 4 and e is -4, which lowers the
        // gun. Within 0.01 degrees this becomes the last step until Start_Tracking.
        const float w = deltaAngle(angX, 0.0f);
        e = -w;
        if (std::fabs(w) < 0.01f) isMoving = false;
    }
    // Full speed outside the band, proportional inside it. With speed 5, a step of 0.02 s and a
    // buffer of 5, an error of 2.55 gives 2.55 / 5.1 = 0.5. The speed term in the divisor keeps a
    // step from passing the goal even with a buffer of 0.
    const float r = sign(e) * clamp(std::fabs(e) / (Speed_Mag * dt + Buffer_Angle), 0.0f, 1.0f);
    Current_Rate = -r;
    angX -= Speed_Mag * r * dt;
    angX = clamp(angX, Max_Elevation, Max_Depression);
    transform().setLocalEulerAngles(Vec3(angX, 0.0f, 0.0f));
    OpenFire_Flag = std::fabs(e) <= OpenFire_Angle;
}

float Cannon_Vertical_CS::Auto_Angle() const {
    const Turret_Horizontal_CS* turret = turretScript.get();
    const GameObject* parent = parentTransform.get();
    if (!turret || !parent) return 0.0f; // no aim position to solve for
    const Vec3 target = turret->Target_Pos;
    const Vec3 gun = transform().position();
    const double d = std::hypot(double(target.x) - gun.x, double(target.z) - gun.z);
    const double h = double(target.y) - gun.y;
    const double v = currentShellSpeed() ? currentShellSpeed()->muzzleSpeed() : 0.0;
    const double g = grabity;
    // The elevation t = tan(theta) solves a·t² + d·t + (a − h) = 0.
    const double a = d * d * g / (2.0 * v * v);
    // Dividing by a gives t² + p·t + (a - h) / a = 0. For d = 1000, h = 0, v = 250 and g = -9.81,
    // a is -78.48 and p about -12.74, so the roots are about 0.079 and 12.66, or 4.5 and 85.5
    // degrees.
    const double p = d / a;
    const double disc = p * p * 0.25 - (a - h) / a;
    // Stands unless a root replaces it. With d = 0 or v = 0 disc becomes NaN, which fails the
    // comparison below just as a negative value does.
    double theta = 45.0;
    // Out of reach (disc < 0) and undefined cases (d = 0, no speed) both take the 45-degree shot.
    if (disc >= 0.0) {
        const double t = Upper_Course ? std::sqrt(disc) - p * 0.5 : -p * 0.5 - std::sqrt(disc);
        const double solved = std::atan(t) * 57.29578;
        if (std::isfinite(solved)) theta = solved;
    }
    const Vec3 f = parent->transform().forward();
    const float flat = std::hypot(f.x, f.z);
    // The solved angle is measured from the horizon but the gun's pitch from its parent, so the
    // parent's slope is taken off: 4.5 degrees on a turret tilted up by 3 leaves 1.5. A vertical
    // forward axis has no flat part to divide by.
    const double tilt = flat > 0.0f ? std::atan(f.y / flat) * 57.29578 : (f.y >= 0.0f ? 90.0 : -90.0);
    return static_cast<float>(theta - tilt);
}

float Cannon_Vertical_CS::Manual_Angle() const {
    const GameObject* parent = parentTransform.get();
    const Turret_Horizontal_CS* turret = turretScript.get();
    if (!parent || !turret) return 0.0f;
    // Both points are in the parent's frame, so unlike in Auto_Angle no tilt has to be subtracted.
    const Vec3 q = parent->transform().inverseTransformPoint(turret->Target_Pos);
    const Vec3 l = transform().localPosition();
    const float length = glm::length(q - l);
    // An aim position on the gun base itself has no direction: hold the rest pitch.
    if (length <= 0.0f) return 0.0f;
    // The clamp keeps rounding from pushing the ratio past 1, where asin gives NaN. A height of 5
    // over a length of 10 gives 30 degrees.
    return std::asin(clamp((q.y - l.y) / length, -1.0f, 1.0f)) * 57.29578f;
}

TANKS_REGISTER_COMPONENT(Cannon_Vertical_CS)

} // namespace Morvane::Drokka

namespace Morvane::Drokka {

// Refreshes the mutable generatorSpeed at each call when there is a generator, so the result
// points into this component.
const Shell_Speed* Cannon_Vertical_CS::currentShellSpeed() const { return readShellSpeed(generator.get(), generatorSpeed, shellSpeed); }

} // namespace Morvane::Drokka
