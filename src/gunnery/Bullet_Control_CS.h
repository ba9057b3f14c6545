#pragma once

#include "platform/core/BlockPool.h"
#include "platform/core/Component.h"

#include <string>

namespace platform {
class Rigidbody;
}

namespace Morvane::Drokka {

/// The brain of one flying shell. The rigid body flies it; this component keeps its nose along the
/// velocity, looks one physics step ahead with a ray so that fast shells cannot pass through thin
/// armour, and turns the hit into energy for the struck piece's damage component: kinetic energy with
/// an impact-angle factor for armour-piercing shells, a blast with distance falloff for high-explosive
/// ones. The damage component decides what breaks.
class Bullet_Control_CS : public platform::Component {
public:
    int Type = 0;                     // 0 armour-piercing, 1 high-explosive.
    float Delete_Time = 0.0f;         // Lifetime from the first frame. [Units: s]
    float Explosion_Force = 0.0f;     // Blast force at the centre, also its damage there. [Units: N]
    float Explosion_Radius = 0.0f;    // [Units: m]
    // Pooled texts: every shot copies them from its generator.
    platform::PooledString Impact_Object;    // Template shown when an AP shell hits something without armour.
    platform::PooledString Ricochet_Object;  // Template shown when an AP shell hits armour.
    platform::PooledString Explosion_Object; // Template of the HE explosion.
    float Attack_Multiplier = 1.0f;   // Damage multiplier of the firing tank.
    bool Debug_Flag = false;          // Log the damage values.

    platform::Ref<platform::GameObject> shooter; // The firing tank's root, set by the generator; for the hit feedback.

    static void describe(platform::TypeInfo<Bullet_Control_CS>& t);

    bool isLivingForTests() const { return isLiving; }

private:
    void awake() override;
    void start() override;
    void fixedUpdate() override;
    void onCollisionEnter(const platform::Collision& collision) override;

    void hit(platform::GameObject* hitObject, const platform::Vec3& normal);
    void blast(const platform::Vec3& centre);
    /// Removes the shell's mesh, rigid body and collider at once; the trail stays.
    void dropBody();
    /// Removes a shell that penetrated: its body, collider and mesh at once, the object at the end of
    /// the frame.
    void goAtOnce();

    platform::Transform* thisTransform = nullptr;
    platform::Ref<platform::Rigidbody> thisRigidbody;
    bool isLiving = true;
    bool isDetecting = true;
    int layerMask = -1029;
    platform::Vec3 nextPos{0.0f};
    platform::Ref<platform::GameObject> rayHitObject;
    platform::Vec3 rayHitNormal{0.0f};
    platform::Vec3 stepVelocity{0.0f}; // The velocity at the start of the latest physics step.
};

/// The share of an armour-piercing shell's energy that arrives at an impact angle (degrees between
/// the velocity and the surface normal): 1 square to the surface, 0 when grazing.
float impactAngleFactor(float angle);

} // namespace Morvane::Drokka
