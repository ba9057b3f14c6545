#include "gunnery/Blast_Push.h"

#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

#include <algorithm>
#include <vector>

using namespace platform;

namespace Morvane::Drokka {

void Blast_Push::describe(TypeInfo<Blast_Push>& t) {
    t.field("Radius", &Blast_Push::Radius, "Reach from the effect's position. [Units: m]");
    t.field("Lift", &Blast_Push::Lift, "Upward speed given to each loose body. [Units: m/s]");
    t.field("Spread", &Blast_Push::Spread, "Largest sideways speed, in a random direction; at least half of it. [Units: m/s]");
    t.field("Spin", &Blast_Push::Spin, "Largest turning speed about each axis. [Units: rad/s]");
}

void Blast_Push::fixedUpdate() {
    setEnabled(false);
    scene().remove(*this);
    PhysicsWorld* world = physicsWorldOf(gameObject());
    if (!world || !(Radius > 0.0f)) return;
    const GameObject* parent = gameObject().parent();
    const Rigidbody* carrier = parent ? parent->getComponentInParent<Rigidbody>() : nullptr;
    std::vector<Rigidbody*> bodies;
    for (Collider* c : world->overlapSphere(transform().position(), Radius)) {
        Rigidbody* body = c->attachedRigidbody();
        if (!body || body == carrier || body->Is_Kinematic) continue;
        if (std::find(bodies.begin(), bodies.end(), body) == bodies.end()) bodies.push_back(body);
    }
    Random& random = engine().random();
    for (Rigidbody* body : bodies) {
        const float heading = random.range(0.0f, 6.2831853f);
        const float side = random.range(0.5f * Spread, Spread);
        body->addForce(Vec3(std::cos(heading) * side, Lift, std::sin(heading) * side), ForceMode::VelocityChange);
        body->addTorque(Vec3(random.range(-Spin, Spin), random.range(-Spin, Spin), random.range(-Spin, Spin)),
                        ForceMode::VelocityChange);
    }
}

TANKS_REGISTER_COMPONENT(Blast_Push)

} // namespace Morvane::Drokka
