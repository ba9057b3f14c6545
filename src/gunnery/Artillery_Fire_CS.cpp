/*
 * Turns one request into a timed series of falling high-explosive shells. Fire fixes the aim point
 * and starts the barrage routine, which counts time frame by frame and calls shell for each round
 * that is due. Every shell is a new object with its own Bullet_Control_CS, which handles flight,
 * impact and blast from there on. The isFiring flag spans the whole series and is cleared only
 * when the last shell is out.
 */
#include "gunnery/Artillery_Fire_CS.h"

#include "gunnery/Bullet_Control_CS.h"
#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

#include <cmath>
#include <numbers>

namespace Morvane::Drokka {

using namespace platform;

void Artillery_Fire_CS::describe(TypeInfo<Artillery_Fire_CS>& t) {
    t.field("Interval_Min", &Artillery_Fire_CS::Interval_Min, "Shortest pause between shells. [Units: s]");
    t.field("Interval_Max", &Artillery_Fire_CS::Interval_Max, "Longest pause between shells. [Units: s]");
    t.field("Radius", &Artillery_Fire_CS::Radius, "Scatter about the target. [Units: m]");
    t.field("Height", &Artillery_Fire_CS::Height, "Start height above the target. [Units: m]");
    t.field("Mass", &Artillery_Fire_CS::Mass, "Shell mass. [Units: kg]");
    t.field("Delete_Time", &Artillery_Fire_CS::Delete_Time, "Shell lifetime. [Units: s]");
    t.field("Explosion_Force", &Artillery_Fire_CS::Explosion_Force, "Blast force at the centre. [Units: N]");
    t.field("Explosion_Radius", &Artillery_Fire_CS::Explosion_Radius, "Blast radius. [Units: m]");
    t.field("Explosion_Object", &Artillery_Fire_CS::Explosion_Object, "Explosion effect template.");
}

void Artillery_Fire_CS::Fire(GameObject* targetTransform, int num) {
    if (isFiring || !targetTransform) return;
    isFiring = true;
    // Aimed once, at the target's body where it has one: the barrage does not follow a target that moves.
    const Rigidbody* body = targetTransform->getComponentInChildren<Rigidbody>(true);
    // The position is copied, so the barrage can go on after the target has been destroyed.
    const Vec3 target = body ? body->transform().position() : targetTransform->transform().position();
    startRoutine(barrage(target, num));
}

Routine Artillery_Fire_CS::barrage(Vec3 target, int num) {
    Random& random = engine().random();
    int n = 0;
    float t = 0.0f;
    float i = random.range(Interval_Min, Interval_Max);
    // A num of 0 or less drops nothing and just clears the flag.
    while (n < num) {
        t += time().deltaTime;
        if (t > i) {
            // A long frame can hold several intervals; zero intervals make one shell a frame.
            const int due = i > 0.0f ? std::max(1, static_cast<int>(std::floor(t / i))) : 1;
            for (int k = 0; k < due && n < num; ++k, ++n) shell(target);
            i = random.range(Interval_Min, Interval_Max);
            t = 0.0f;
        }
        co_await nextFrame();
    }
    isFiring = false;
}

void Artillery_Fire_CS::shell(const Vec3& target) {
    Random& random = engine().random();
    const float twoPi = 2.0f * std::numbers::pi_v<float>;
    // Each axis draws its own distance and angle, so the area is a square rather than a circle:
    // with Radius 10, offsets of 10 in both x and z put a shell about 14.1 m from the target.
    // Small offsets are more frequent than large ones.
    const float r1 = random.range(0.0f, Radius), a1 = random.range(0.0f, twoPi);
    const float r2 = random.range(0.0f, Radius), a2 = random.range(0.0f, twoPi);
    Scene& s = scene();
    GameObject& shell = s.createObject("Artillery_Shell");
    shell.transform().setPosition(Vec3(target.x + r1 * std::cos(a1), target.y + Height, target.z + r2 * std::sin(a2)));
    s.beginBatch();
    // The body is added ahead of Bullet_Control_CS, whose awake looks it up on the same object.
    auto* body = shell.addComponent<Rigidbody>();
    body->Mass = Mass;
    shell.addComponent<SphereCollider>();
    auto* brain = shell.addComponent<Bullet_Control_CS>();
    // Type 1 selects the high-explosive branch. Attack_Multiplier is not set, so the shell keeps
    // the component's default.
    brain->Type = 1;
    brain->Delete_Time = Delete_Time;
    brain->Explosion_Force = Explosion_Force;
    brain->Explosion_Radius = Explosion_Radius;
    brain->Explosion_Object = Explosion_Object;
    s.endBatch();
}

TANKS_REGISTER_COMPONENT(Artillery_Fire_CS)

} // namespace Morvane::Drokka
