/*
 * Gives the loose pieces of a wreck a single random push. The step finds the body the effect hangs
 * under, takes that body's parent as the whole wreck, and works out through heldBy which bodies
 * are still jointed to it. Dynamic bodies of the wreck that are in reach and not held then get an
 * impulse and a turning impulse.
 */
#include "gunnery/Blast_Push.h"

#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace platform;

namespace Morvane::Drokka {

namespace {

/// The bodies that the live joints in the tree of `root` tie to `carrier`, directly or through other
/// bodies (the arms on the hull, the wheels on the arms), the carrier included.
std::vector<const Rigidbody*> heldBy(const Rigidbody& carrier, GameObject& root) {
    std::vector<std::pair<const Rigidbody*, const Rigidbody*>> links;
    std::vector<HingeJoint*> joints;
    root.getComponentsInChildren(joints, true);
    for (const HingeJoint* j : joints) {
        // A joint that is broken, disabled or about to be removed holds nothing, so its piece can
        // count as loose.
        if (!j->enabled() || j->broken() || j->removalPending()) continue;
        const Rigidbody* own = j->gameObject().getComponent<Rigidbody>();
        const Rigidbody* other = j->Connected_Body.get();
        if (own && other) links.emplace_back(own, other);
    }
    std::vector<const Rigidbody*> held{&carrier};
    // The list grows while it is walked, which is why it is indexed: a push_back could invalidate
    // iterators. Links work in both directions, so from the hull the search reaches an arm and, on
    // a later pass, the wheel on that arm. The find keeps loops of joints from running forever.
    for (size_t i = 0; i < held.size(); ++i)
        for (const auto& [a, b] : links) {
            const Rigidbody* next = a == held[i] ? b : b == held[i] ? a : nullptr;
            if (next && std::find(held.begin(), held.end(), next) == held.end()) held.push_back(next);
        }
    return held;
}

} // namespace

void Blast_Push::describe(TypeInfo<Blast_Push>& t) {
    t.field("Radius", &Blast_Push::Radius, "Reach from the effect's position. [Units: m]");
    t.field("Lift", &Blast_Push::Lift, "Upward impulse given to each loose piece. [Units: N·s]");
    t.field("Spread", &Blast_Push::Spread,
            "Largest sideways impulse, in a random direction; at least half of it. [Units: N·s]");
    t.field("Spin", &Blast_Push::Spin, "Largest turning impulse about each axis. [Units: N·m·s]");
}

void Blast_Push::fixedUpdate() {
    // Done before any of the early returns, so the component leaves after one step even when it
    // pushes nothing.
    setEnabled(false);
    scene().remove(*this);
    PhysicsWorld* world = physicsWorldOf(gameObject());
    // Written as a negated comparison so that a NaN radius is rejected along with 0 and negative
    // values.
    if (!world || !(Radius > 0.0f)) return;
    GameObject* parent = gameObject().parent();
    const Rigidbody* carrier = parent ? parent->getComponentInParent<Rigidbody>() : nullptr;
    if (!carrier) return; // a fire that burns on no wreck throws nothing
    // The wreck is the tree of the tank that the hull belongs to: the broken turret lands below its root.
    GameObject& wreck = carrier->gameObject().parent() ? *carrier->gameObject().parent() : carrier->gameObject();
    const std::vector<const Rigidbody*> held = heldBy(*carrier, wreck);
    std::vector<Rigidbody*> loose;
    for (Collider* c : world->overlapSphere(transform().position(), Radius)) {
        Rigidbody* body = c->attachedRigidbody();
        if (!body || body->Is_Kinematic || !body->transform().isChildOf(wreck.transform())) continue;
        if (std::find(held.begin(), held.end(), body) != held.end()) continue;
        // A body with several colliders turns up once for each, and must be pushed only once.
        if (std::find(loose.begin(), loose.end(), body) == loose.end()) loose.push_back(body);
    }
    Random& random = engine().random();
    for (Rigidbody* body : loose) {
        const float heading = random.range(0.0f, 6.2831853f);
        // With the default Spread of 600 the sideways impulse lies between 300 and 600 N·s, so no
        // piece goes straight up.
        const float side = random.range(0.5f * Spread, Spread);
        // An impulse changes speed by its size divided by the mass: the default Lift of 1000 gives
        // a 500 kg piece 2 m/s upward and a 1000 kg piece 1 m/s.
        body->addForce(Vec3(std::cos(heading) * side, Lift, std::sin(heading) * side), ForceMode::Impulse);
        body->addTorque(Vec3(random.range(-Spin, Spin), random.range(-Spin, Spin), random.range(-Spin, Spin)),
                        ForceMode::Impulse);
    }
}

TANKS_REGISTER_COMPONENT(Blast_Push)

} // namespace Morvane::Drokka
