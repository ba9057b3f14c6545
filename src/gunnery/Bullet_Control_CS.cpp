#include "gunnery/Bullet_Control_CS.h"

#include "damage/Damage_Control_CS.h"
#include "gunnery/Shot_Report.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "shell/GameManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace Morvane::Drokka {

using namespace platform;

namespace {

/// A number in its shortest decimal form, as the debug lines show it.
std::string decimal(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void spawn(Scene& scene, std::string_view path, const Vec3& position) {
    if (!path.empty()) scene.engine().content().instantiate(scene, path, position, identityQuat());
}

} // namespace

float impactAngleFactor(float angle) {
    return clamp(std::sqrt(std::abs(90.0f - angle) / 90.0f), 0.0f, 1.0f);
}

void Bullet_Control_CS::describe(TypeInfo<Bullet_Control_CS>& t) {
    t.field("Type", &Bullet_Control_CS::Type, "0 armour-piercing, 1 high-explosive.");
    t.field("Delete_Time", &Bullet_Control_CS::Delete_Time, "Lifetime from the first frame. [Units: s]");
    t.field("Explosion_Force", &Bullet_Control_CS::Explosion_Force, "Blast force and damage at the centre. [Units: N]");
    t.field("Explosion_Radius", &Bullet_Control_CS::Explosion_Radius, "Blast radius. [Units: m]");
    t.field("Impact_Object", &Bullet_Control_CS::Impact_Object, "AP effect template for a hit on something without armour.");
    t.field("Ricochet_Object", &Bullet_Control_CS::Ricochet_Object, "AP effect template for a hit on armour.");
    t.field("Explosion_Object", &Bullet_Control_CS::Explosion_Object, "HE explosion effect template.");
    t.field("Attack_Multiplier", &Bullet_Control_CS::Attack_Multiplier, "Damage multiplier of the firing tank.");
    t.field("Debug_Flag", &Bullet_Control_CS::Debug_Flag, "Log the damage values.");
}

void Bullet_Control_CS::awake() {
    thisTransform = &transform();
    thisRigidbody.reset(gameObject().getComponent<Rigidbody>());
}

void Bullet_Control_CS::start() { scene().remove(gameObject(), Delete_Time); }

void Bullet_Control_CS::fixedUpdate() {
    if (!isLiving) return;
    Rigidbody* body = thisRigidbody.get();
    if (!body) return;
    const Vec3 velocity = body->velocity();
    stepVelocity = velocity;
    const float speed = glm::length(velocity);
    if (speed > 0.0f) thisTransform->setRotation(lookRotation(velocity / speed, vec3::up));
    if (isDetecting) {
        PhysicsWorld* world = physicsWorldOf(gameObject());
        RaycastHit rayHit;
        if (world && speed > 0.0f &&
            world->raycast(thisTransform->position(), velocity / speed, speed * time().fixedDeltaTime, layerMask, rayHit)) {
            nextPos = rayHit.point;
            rayHitObject.reset(rayHit.gameObject);
            rayHitNormal = rayHit.normal;
            isDetecting = false;
        }
        return;
    }
    thisTransform->setPosition(nextPos);
    hit(rayHitObject.get(), rayHitNormal);
}

void Bullet_Control_CS::onCollisionEnter(const Collision& collision) {
    if (GameManager::instance) GameManager::instance->Player_HealthBar();
    if (!isLiving) return;
    // The physics substeps reach a predicted hit before the next step does, and by then a fast
    // shell sits deep in the armour, where the contact normal points out of the nearest face, not
    // the one struck. The predicted hit is what the shell really met.
    if (!isDetecting) {
        thisTransform->setPosition(nextPos);
        hit(rayHitObject.get(), rayHitNormal);
        return;
    }
    const Vec3 normal = collision.contacts.empty() ? vec3::up : collision.contacts.front().normal;
    hit(collision.other, normal);
}

void Bullet_Control_CS::hit(GameObject* hitObject, const Vec3& normal) {
    isLiving = false;
    const Vec3 position = thisTransform->position();
    // A contact is reported after the solver has already stopped the shell, so the impact counts
    // with the velocity the shell had when the step began.
    const Rigidbody* body = thisRigidbody.get();
    const Vec3 velocity = stepVelocity;
    const float mass = body ? body->Mass : 0.0f;

    if (Type == 1) {
        // The trail stays to fade out; everything that draws or collides goes at once.
        dropBody();
        spawn(scene(), Explosion_Object, position);
    }

    if (hitObject) {
        if (auto* damage = hitObject->getComponent<Damage_Control_CS>()) {
            if (Type == 0) {
                spawn(scene(), Ricochet_Object, position);
                const float angle = angleBetween(velocity, normal);
                const float f = impactAngleFactor(angle);
                const float speed = glm::length(velocity);
                const float energy = 0.5f * mass * speed * speed * f * Attack_Multiplier;
                if (Debug_Flag) log::info("AP Damage " + decimal(energy) + " on " + hitObject->name());
                const Shot_Watch watch(*this, *hitObject);
                const bool penetrated = damage->Breaker(energy);
                watch.report(penetrated, angle);
                if (penetrated) goAtOnce();
            } else {
                Explosion_Force *= Attack_Multiplier;
                if (Debug_Flag) log::info("HE Damage " + decimal(Explosion_Force) + " on " + hitObject->name());
                const Shot_Watch watch(*this, *hitObject);
                watch.report(damage->Breaker(Explosion_Force), 180.0f);
            }
        } else if (Type == 0) {
            // A spent AP shell stays a plain body and bounces on until its lifetime ends.
            spawn(scene(), Impact_Object, position);
            return;
        }
    }

    blast(position);
    scene().remove(gameObject(), Explosion_Radius * 0.01f);
}

void Bullet_Control_CS::dropBody() {
    if (auto* mesh = gameObject().getComponent<MeshRenderer>()) scene().removeImmediate(*mesh);
    if (auto* rb = gameObject().getComponent<Rigidbody>()) scene().removeImmediate(*rb);
    if (auto* collider = gameObject().getComponent<Collider>()) scene().removeImmediate(*collider);
    thisRigidbody.reset();
}

void Bullet_Control_CS::goAtOnce() {
    // The object itself goes at the end of this frame (this call may come from its own physics step or
    // contact); what collides or draws goes now, so that the spent shell meets nothing more.
    dropBody();
    scene().remove(gameObject());
}

void Bullet_Control_CS::blast(const Vec3& centre) {
    if (!(Explosion_Radius > 0.0f)) return;
    PhysicsWorld* world = physicsWorldOf(gameObject());
    if (!world) return;
    // A piece that breaks may take other colliders with it, so the list is held by reference.
    std::vector<Ref<Collider>> caught;
    for (Collider* c : world->overlapSphere(centre, Explosion_Radius)) caught.emplace_back(c);
    // A ray that starts on a surface, or inside, does not see that collider, and the shell bursts on
    // (or a little in) the piece it struck: whatever the burst point touches is reached at the centre.
    constexpr float kTouch = 0.05f; // [Units: m]
    const std::vector<Collider*> touched = world->overlapSphere(centre, kTouch, layerMask);
    for (const Ref<Collider>& ref : caught) {
        Collider* c = ref.get();
        if (!c) continue;
        GameObject& target = c->gameObject();
        const Vec3 d = normalizeOrZero(target.transform().position() - centre);
        // Any other collider is reached only when the ray towards its pivot strikes it first; anything
        // in between shields it.
        float distance = 0.0f;
        if (std::find(touched.begin(), touched.end(), c) == touched.end()) {
            RaycastHit rayHit;
            if (d == Vec3(0.0f) || !world->raycast(centre, d, Explosion_Radius, layerMask, rayHit) ||
                rayHit.collider != c)
                continue;
            distance = rayHit.distance;
        }
        const float share = (Explosion_Radius - distance) / Explosion_Radius;
        const float k = share * share;
        if (auto* rb = target.getComponent<Rigidbody>()) rb->addForce(d * Explosion_Force * k, ForceMode::Force);
        if (auto* damage = target.getComponent<Damage_Control_CS>()) {
            // Only what the blast broke is news to the player; every piece it merely shook is not.
            const Shot_Watch watch(*this, target);
            if (damage->Breaker(k * Explosion_Force)) watch.report(true, 180.0f);
        }
    }
}

TANKS_REGISTER_COMPONENT(Bullet_Control_CS)

} // namespace Morvane::Drokka
