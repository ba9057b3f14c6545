// The structure's bookkeeping: which body each collider belongs to, the order of the list of bodies,
// and which colliders reach a component that takes physics calls. All of it changes only when
// components, bodies or colliders come or go or objects move in the tree. A battle does one of those
// in most frames (shells, effects), and a walk over every collider with its object and components then
// cost a cache miss per record at 40 tanks; the world is told of each such change instead and works
// out again only the records it touched. Their results are the walk's: a cross-check mode runs the
// walk too and compares.

#include "platform/physics/PhysicsInternal.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

using namespace physics_detail;

namespace {

int depthOf(const GameObject& o) {
    int d = 0;
    for (const GameObject* p = o.parent(); p; p = p->parent()) ++d;
    return d;
}

// Parents before children, then in the order of registration. Orders are counted from 0 and never
// come near 2^48.
uint64_t rankOf(int depth, uint64_t order) { return (static_cast<uint64_t>(depth) << 48) | order; }

uint8_t callsTakenOn(const GameObject& o) {
    uint8_t m = 0;
    for (const auto& c : o.components()) {
        const TypeInfoBase& t = c->type();
        if (t.takesCollisionCalls()) m |= kTakesCollisionCalls;
        if (t.takesTriggerCalls()) m |= kTakesTriggerCalls;
    }
    return m;
}

// The calls a collider's contacts reach: those of its own object's components and its body's.
uint8_t listensOf(const ColliderRecord& c) {
    const GameObject& o = c.component->gameObject();
    uint8_t m = callsTakenOn(o);
    if (c.owner && &c.owner->component->gameObject() != &o) m |= callsTakenOn(c.owner->component->gameObject());
    return m;
}

uint8_t bodyListensOf(const BodyRecord& b) {
    uint8_t m = 0;
    for (const ColliderRecord* c : b.children) m |= c->listens;
    return m;
}

bool byHandle(const ColliderRecord* x, const ColliderRecord* y) {
    return x->component->handle().index < y->component->handle().index;
}

bool byRank(const std::unique_ptr<BodyRecord>& a, const std::unique_ptr<BodyRecord>& b) { return a->rank < b->rank; }

} // namespace

bool physics_detail::crossCheckFromEnvironment() {
    static const bool on = [] {
        const char* v = std::getenv("TANKS_PHYSICS_CROSSCHECK");
        return v && v[0] == '1';
    }();
    return on;
}

// ---- What the world is told -----------------------------------------------------------------------

void PhysicsWorld::componentAdded(Component& component) { impl_->componentsChanged(component.gameObject()); }
void PhysicsWorld::componentLeaving(Component& component) { impl_->componentsChanged(component.gameObject()); }

// The colliders on the object and those of its bodies reach other components now.
void PhysicsWorld::Impl::componentsChanged(const GameObject& object) {
    if (object.poseListener() != static_cast<const PoseListener*>(&owner)) return; // nothing of ours on it
    const PhysicsTypes& types = physicsTypes();
    for (const auto& comp : object.components()) {
        const TypeInfoBase* t = &comp->type();
        if (t == types.body) {
            if (BodyRecord* b = static_cast<Rigidbody*>(comp.get())->record_) {
                for (ColliderRecord* c : b->solids) listensDue.add(*c);
                for (ColliderRecord* c : b->triggers) listensDue.add(*c);
            }
        } else if (types.isCollider(t)) {
            if (ColliderRecord* c = static_cast<Collider*>(comp.get())->record_) listensDue.add(*c);
        }
    }
}

// A body came: the colliders on its object and below may be its.
void PhysicsWorld::Impl::ownersDueBelow(const GameObject& object) {
    if (object.poseListener() == static_cast<const PoseListener*>(&owner)) {
        const PhysicsTypes& types = physicsTypes();
        for (const auto& comp : object.components())
            if (types.isCollider(&comp->type()))
                if (ColliderRecord* c = static_cast<Collider*>(comp.get())->record_) ownersDue.add(*c);
    }
    for (const GameObject* child : object.children()) ownersDueBelow(*child);
}

// Told of every object with records that moved in the tree, and of the one it moved under.
void PhysicsWorld::Impl::hierarchyChanged(const GameObject& object) {
    const PhysicsTypes& types = physicsTypes();
    for (const auto& comp : object.components()) {
        const TypeInfoBase* t = &comp->type();
        if (t == types.body) {
            if (BodyRecord* b = static_cast<Rigidbody*>(comp.get())->record_) bodiesToPlace.add(*b);
        } else if (types.isCollider(t)) {
            if (ColliderRecord* c = static_cast<Collider*>(comp.get())->record_) ownersDue.add(*c);
        }
    }
}

void PhysicsWorld::Impl::forgetDue(ColliderRecord& c) {
    ownersDue.forget(c);
    listensDue.forget(c);
}

void PhysicsWorld::Impl::forgetDue(BodyRecord& b) {
    bodyListensDue.forget(b);
    bodiesToPlace.forget(b);
    unsortedBodies.forget(b);
}

// ---- Owners ---------------------------------------------------------------------------------------

// The first enabled Rigidbody on the collider's object or on the nearest parent that has one.
BodyRecord* PhysicsWorld::Impl::ownerOf(const ColliderRecord& c) {
    const TypeInfoBase* body = physicsTypes().body;
    BodyRecord* found = nullptr;
    for (const GameObject* o = &c.component->gameObject(); o && !found; o = o->parent())
        for (const auto& comp : o->components())
            if (&comp->type() == body) // without a dynamic_cast per component of every parent
                if ((found = static_cast<Rigidbody*>(comp.get())->record_)) break;
    return found;
}

void PhysicsWorld::Impl::assignOwners() {
    // Only a new collider, one whose body went, one moved in the tree or one below a new body can
    // change hands. They are taken in the order of the world's list: the bodies they leave and join
    // go out of the backend's world in that order, which its lists' order follows.
    auto& due = ownersDue.items();
    std::sort(due.begin(), due.end(), [](const ColliderRecord* a, const ColliderRecord* b) { return a->serial < b->serial; });
    for (ColliderRecord* cp : due) {
        ColliderRecord& c = *cp;
        c.ownerDue = false;
        c.scaleKnown = false; // its parents may have changed
        BodyRecord* owner = ownerOf(c);
        if (owner == c.owner) continue;
        listensDue.add(c);
        if (BodyRecord* old = c.owner) {
            takeOutOfWorld(*old);
            std::erase(old->solids, &c);
            std::erase(old->children, &c);
            std::erase(old->triggers, &c);
        }
        removeStandalone(c);
        c.owner = owner;
        c.key = ShapeKey(); // rebuild the shape for its new place
        if (owner) {
            takeOutOfWorld(*owner);
            if (c.component->Is_Trigger) owner->triggers.push_back(&c);
            else owner->solids.push_back(&c);
            unsortedBodies.add(*owner);
        }
    }
    due.clear();
    // Keep every body's colliders in scene order, so compound indices do not depend on history. Only
    // lists that took a collider at their end can be out of it.
    for (BodyRecord* b : unsortedBodies.items()) {
        std::sort(b->solids.begin(), b->solids.end(), byHandle);
        std::sort(b->triggers.begin(), b->triggers.end(), byHandle);
    }
    unsortedBodies.clear();
    sortBodies();
    // A built joint holds on to its own body, the first Rigidbody on its object, whose going takes it
    // down; so only its connected body can differ from the one it was built with, and a joint whose
    // reference is the one it was built with still has it. A joint not built has nothing to take down.
    for (auto& jp : joints) {
        JointRecord& j = *jp;
        if (!j.constraint || (j.other && sameConnection(j, *j.component))) continue;
        Rigidbody* own = j.component->gameObject().getComponent<Rigidbody>();
        Rigidbody* other = j.component->Connected_Body.get();
        if (recordOf(own) != j.own || recordOf(other) != j.other) {
            destroyJoint(j);
            j.dirty = true;
        }
    }
    if (crossCheck) checkOwners();
}

void PhysicsWorld::Impl::sortBodies() {
    auto& due = bodiesToPlace.items();
    if (due.empty()) return;
    // The listed bodies go to the end of the list, whose rest stays in order, and from there each into
    // its place. The order is total (`order` is unique), so this gives the list a full sort would.
    for (BodyRecord* b : due) {
        b->placeDue = false;
        b->depth = depthOf(b->component->gameObject());
        b->rank = rankOf(b->depth, b->order);
        const auto at = std::find_if(bodies.rbegin(), bodies.rend(), [&](const auto& p) { return p.get() == b; });
        std::rotate(std::prev(at.base()), at.base(), bodies.end());
    }
    for (auto it = bodies.end() - static_cast<std::ptrdiff_t>(due.size()); it != bodies.end(); ++it)
        std::rotate(std::upper_bound(bodies.begin(), it, *it, byRank), it, it + 1);
    due.clear();
}

// ---- Listeners ------------------------------------------------------------------------------------

// Most colliders (wheels, scenery) reach no component that takes physics calls; their contacts are
// neither gathered nor dispatched. Components added or removed count from the next step on.
void PhysicsWorld::Impl::findListeners() {
    for (ColliderRecord* c : listensDue.items()) {
        c->listens = listensOf(*c);
        c->proxy.listens = c->listens;
        if (c->owner) bodyListensDue.add(*c->owner);
    }
    listensDue.clear();
    for (BodyRecord* b : bodyListensDue.items()) b->proxy.listens = bodyListensOf(*b);
    bodyListensDue.clear();
    if (crossCheck) checkListeners();
}

// ---- Cross-check ----------------------------------------------------------------------------------

void PhysicsWorld::Impl::crossCheckMiss(const std::string& what) {
    ++crossCheckMisses;
    log::error("physics cross-check: " + what);
    if (crossCheckFromEnvironment()) std::abort();
}

// What the walk over every record would have left.
void PhysicsWorld::Impl::checkOwners() {
    for (const auto& c : colliders)
        if (ownerOf(*c) != c->owner) crossCheckMiss("the body of the collider on '" + c->component->gameObject().path() + "'");
    for (size_t i = 0; i < bodies.size(); ++i) {
        const BodyRecord& b = *bodies[i];
        const std::string who = "'" + b.component->gameObject().path() + "'";
        if (!std::is_sorted(b.solids.begin(), b.solids.end(), byHandle) ||
            !std::is_sorted(b.triggers.begin(), b.triggers.end(), byHandle))
            crossCheckMiss("the order of the colliders of the body on " + who);
        if (b.depth != depthOf(b.component->gameObject()) || b.rank != rankOf(b.depth, b.order))
            crossCheckMiss("the depth of the body on " + who);
        if (i > 0 && !byRank(bodies[i - 1], bodies[i])) crossCheckMiss("the place of the body on " + who);
    }
    for (const auto& j : joints) {
        if (!j->constraint) continue;
        if (recordOf(j->component->gameObject().getComponent<Rigidbody>()) != j->own ||
            recordOf(j->component->Connected_Body.get()) != j->other)
            crossCheckMiss("the bodies of the joint on '" + j->component->gameObject().path() + "'");
    }
}

void PhysicsWorld::Impl::checkListeners() {
    for (const auto& c : colliders)
        if (listensOf(*c) != c->listens || c->proxy.listens != c->listens)
            crossCheckMiss("the calls reached by the collider on '" + c->component->gameObject().path() + "'");
    for (const auto& b : bodies)
        if (bodyListensOf(*b) != b->proxy.listens)
            crossCheckMiss("the calls reached by the body on '" + b->component->gameObject().path() + "'");
}

} // namespace platform
