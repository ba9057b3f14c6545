#include "platform/physics/Islands.h"

#include "platform/physics/PhysicsInternal.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <typeinfo>

namespace platform::physics_detail {

namespace {

struct ByKey {
    template <class T> bool operator()(const T& a, const T& b) const { return a.key < b.key; }
};

// GameDispatcher keeps the backend's filter of contacts that need a response, which `respond` is.
static_assert(
    std::is_same_v<decltype(&GameDispatcher::needsResponse),
                   bool (btCollisionDispatcher::*)(const btCollisionObject*, const btCollisionObject*)>);
bool respond(const btCollisionObject* a, const btCollisionObject* b) {
    return a->hasContactResponse() && b->hasContactResponse() &&
           (!a->isStaticOrKinematicObject() || !b->isStaticOrKinematicObject());
}

// Room for `n` elements and half as many again: the arrays follow the world's pairs and contacts,
// which grow a few at a time while a battle crowds, and a steady frame should not go to the heap.
template <class V> void keepRoom(V& v, size_t n) {
    if (v.capacity() < n) v.reserve(std::max(n + n / 2, 2 * v.capacity()));
}

bool sameInts(const std::vector<int>& a, const std::vector<int>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(int)) == 0);
}

} // namespace

const std::vector<int>& IslandPass::SortedOrder::of(const std::vector<int>& now) {
    fresh = !sameInts(now, keys);
    if (!fresh) return order;
    // A copy into too small a vector would take exactly its size, and go to the heap again next time.
    keepRoom(keys, now.size());
    keepRoom(order, now.size());
    keys.assign(now.begin(), now.end());
    const int n = static_cast<int>(now.size());
    scratch.resizeNoInitialize(n);
    for (int i = 0; i < n; ++i)
        scratch[i] = Keyed{now[static_cast<size_t>(i)], i};
    scratch.quickSort(ByKey());
    order.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = scratch[i].at;
    return order;
}

void IslandPass::unite(btCollisionWorld& world, const btAlignedObjectArray<btPersistentManifold*>& predictive,
                       const btAlignedObjectArray<btTypedConstraint*>& joints) {
    // Number the moving bodies in the world's order; static and kinematic objects are in no island.
    // The backend writes a first tag and companion on every object here and the final ones after
    // the union; only a moving body's first tag (its number) is read in between.
    btCollisionObjectArray& objects = world.getCollisionObjectArray();
    const int count = objects.size();
    if (body_.size() < static_cast<size_t>(count)) {
        body_.resize(static_cast<size_t>(count));
        awake_.resize(static_cast<size_t>(count));
    }
    int n = 0;
    for (int i = 0; i < count; ++i) {
        btCollisionObject* o = objects[i];
        o->setHitFraction(1);
        if (o->isStaticOrKinematicObject()) {
            o->setIslandTag(-1);
            o->setCompanionId(-2);
        } else {
            o->setIslandTag(n);
            o->setCompanionId(-1);
            body_[static_cast<size_t>(n)] = o;
            ++n;
        }
    }
    bodies_ = n;

    // The same unions in the same order as the backend's, so that every set ends with the same root.
    joins_.clear();
    btOverlappingPairCache* cache = world.getPairCache();
    const size_t mostJoins =
        static_cast<size_t>(cache->getNumOverlappingPairs()) + static_cast<size_t>(predictive.size() + joints.size());
    keepRoom(joins_, mostJoins);
    keepRoom(lastJoins_, mostJoins);
    keepRoom(parent_, static_cast<size_t>(count));
    keepRoom(root_, static_cast<size_t>(count));
    if (const int pairs = cache->getNumOverlappingPairs()) {
        const btBroadphasePair* pair = cache->getOverlappingPairArrayPtr();
        for (int i = 0; i < pairs; ++i) {
            const auto* a = static_cast<const btCollisionObject*>(pair[i].m_pProxy0->m_clientObject);
            const auto* b = static_cast<const btCollisionObject*>(pair[i].m_pProxy1->m_clientObject);
            if (a && a->mergesSimulationIslands() && b && b->mergesSimulationIslands())
                joins_.push_back(Join{a->getIslandTag(), b->getIslandTag()});
        }
    }
    for (int i = 0; i < predictive.size(); ++i) {
        const btCollisionObject* a = predictive[i]->getBody0();
        const btCollisionObject* b = predictive[i]->getBody1();
        if (a && !a->isStaticOrKinematicObject() && b && !b->isStaticOrKinematicObject())
            joins_.push_back(Join{a->getIslandTag(), b->getIslandTag()});
    }
    for (int i = 0; i < joints.size(); ++i) {
        const btTypedConstraint* c = joints[i];
        if (!c->isEnabled()) continue;
        const btRigidBody& a = c->getRigidBodyA();
        const btRigidBody& b = c->getRigidBodyB();
        if (!a.isStaticOrKinematicObject() && !b.isStaticOrKinematicObject())
            joins_.push_back(Join{a.getIslandTag(), b.getIslandTag()});
    }

    // The sets follow from the number of bodies and the sequence of unions alone: the same as last
    // step's (the rule while nothing starts or stops touching) give last step's roots.
    const bool same =
        n == static_cast<int>(root_.size()) && joins_.size() == lastJoins_.size() &&
        (joins_.empty() || std::memcmp(joins_.data(), lastJoins_.data(), joins_.size() * sizeof(Join)) == 0);
    if (!same) {
        parent_.resize(static_cast<size_t>(n));
        for (int e = 0; e < n; ++e)
            parent_[static_cast<size_t>(e)] = e;
        for (const Join& j : joins_)
            join(j.p, j.q);
        root_.resize(static_cast<size_t>(n)); // exactly this step's bodies: the key of their sort
        for (int e = 0; e < n; ++e)
            root_[static_cast<size_t>(e)] = find(e);
        joins_.swap(lastJoins_);
    }

    // The islands' tags, and which islands have a body that keeps them awake (for buildAndProcess:
    // nothing changes a state between the two in the backend's internal step).
    std::fill_n(awake_.begin(), n, 0);
    for (int e = 0; e < n; ++e) {
        const int r = root_[static_cast<size_t>(e)];
        btCollisionObject* o = body_[static_cast<size_t>(e)];
        o->setIslandTag(r);
        const int s = o->getActivationState();
        if (s == ACTIVE_TAG || s == DISABLE_DEACTIVATION) awake_[static_cast<size_t>(r)] = 1;
    }
}

void IslandPass::wake(const btCollisionObject* o) {
    o->activate();
    // A moving body that did wake keeps its island awake.
    if (o->isActive() && o->getIslandTag() >= 0) awake_[static_cast<size_t>(o->getIslandTag())] = 1;
}

void IslandPass::buildAndProcess(btCollisionWorld& world, btDispatcher& dispatcher, bool splitIslands,
                                 btSimulationIslandManager::IslandCallback& callback) {
    btCollisionObjectArray& objects = world.getCollisionObjectArray();
    const int n = bodies_;

    // An island with no awake body (nor one that may never sleep) goes to sleep; in any other island
    // a sleeping body is woken to wait for sleep again. The backend decides island by island in its
    // sorted order; each body is in one island and an island's decision reads its own bodies only, so
    // the order does not matter.
    for (int e = 0; e < n; ++e) {
        btCollisionObject* o = body_[static_cast<size_t>(e)];
        const int s = o->getActivationState();
        if (!awake_[static_cast<size_t>(root_[static_cast<size_t>(e)])]) {
            // The backend's call, where it changes something (it leaves these two states alone).
            if (s != ISLAND_SLEEPING && s != DISABLE_DEACTIVATION && s != DISABLE_SIMULATION)
                o->setActivationState(ISLAND_SLEEPING);
        } else if (s == ISLAND_SLEEPING) {
            o->setActivationState(WANTS_DEACTIVATION);
            o->setDeactivationTime(0);
        }
    }

    // The contacts, in the dispatcher's order: a kinematic body wakes what it touches (which later
    // contacts see), and the contacts of awake islands that respond go to the solver.
    manifolds_.clear();
    manifoldKeys_.clear();
    const int manifoldCount = dispatcher.getNumManifolds();
    for (auto* v : {&manifolds_, &sortedManifolds_}) keepRoom(*v, static_cast<size_t>(manifoldCount));
    for (auto* v : {&manifoldKeys_, &sortedManifoldKeys_}) keepRoom(*v, static_cast<size_t>(manifoldCount));
    keepRoom(runs_, static_cast<size_t>(bodies_));
    keepRoom(islandBodies_, static_cast<size_t>(bodies_));
    btPersistentManifold** const all = manifoldCount ? dispatcher.getInternalManifoldPointer() : nullptr;
    // The backend's dispatcher's filter, without a call for each contact, where the dispatcher's is
    // the backend's.
    const bool plainFilter =
        typeid(dispatcher) == typeid(GameDispatcher) || typeid(dispatcher) == typeid(btCollisionDispatcher);
    for (int i = 0; i < manifoldCount; ++i) {
        btPersistentManifold* m = all[i];
        const btCollisionObject* a = m->getBody0();
        const btCollisionObject* b = m->getBody1();
        if (!((a && a->getActivationState() != ISLAND_SLEEPING) ||
              (b && b->getActivationState() != ISLAND_SLEEPING)))
            continue;
        if (a->isKinematicObject() && a->getActivationState() != ISLAND_SLEEPING && a->hasContactResponse())
            wake(b);
        if (b->isKinematicObject() && b->getActivationState() != ISLAND_SLEEPING && b->hasContactResponse())
            wake(a);
        if (splitIslands && (plainFilter ? respond(a, b) : dispatcher.needsResponse(a, b))) {
            manifolds_.push_back(m);
            manifoldKeys_.push_back(a->getIslandTag() >= 0 ? a->getIslandTag() : b->getIslandTag());
        }
    }

    if (!splitIslands) {
        callback.processIsland(objects.size() ? &objects[0] : nullptr, objects.size(),
                               dispatcher.getInternalManifoldPointer(), manifoldCount, -1);
        return;
    }

    // The bodies and the contacts in the backend's sorted orders.
    const std::vector<int>& manifoldOrder = manifoldOrder_.of(manifoldKeys_);
    const int islandManifolds = static_cast<int>(manifolds_.size());
    sortedManifolds_.resize(static_cast<size_t>(islandManifolds));
    sortedManifoldKeys_.resize(static_cast<size_t>(islandManifolds));
    for (int k = 0; k < islandManifolds; ++k) {
        const auto from = static_cast<size_t>(manifoldOrder[static_cast<size_t>(k)]);
        sortedManifolds_[static_cast<size_t>(k)] = manifolds_[from];
        sortedManifoldKeys_[static_cast<size_t>(k)] = manifoldKeys_[from];
    }
    const std::vector<int>& bodyOrder = bodyOrder_.of(root_);
    if (bodyOrder_.fresh) {
        runs_.clear();
        for (int k = 0; k < n; ++k) {
            const int island = root_[static_cast<size_t>(bodyOrder[static_cast<size_t>(k)])];
            if (runs_.empty() || runs_.back().island != island) runs_.push_back(Run{island, k, k});
            runs_.back().end = k + 1;
        }
    }
    islandBodies_.resize(static_cast<size_t>(n));

    // The backend's walk over both: an island's contacts are the run of its number at the place
    // where the last island's run ended (a contact run that matches no island there stops the walk
    // through the contacts, as in the backend). An island is asleep unless it had a body that keeps it
    // awake (the others were just put to sleep) or a kinematic body woke one of its bodies.
    int firstManifold = 0;
    for (const Run& run : runs_) {
        int manifoldsHere = 0;
        if (firstManifold < islandManifolds &&
            sortedManifoldKeys_[static_cast<size_t>(firstManifold)] == run.island) {
            int endManifold = firstManifold + 1;
            while (endManifold < islandManifolds &&
                   sortedManifoldKeys_[static_cast<size_t>(endManifold)] == run.island)
                ++endManifold;
            manifoldsHere = endManifold - firstManifold;
        }
        if (awake_[static_cast<size_t>(run.island)]) {
            for (int k = run.first; k < run.end; ++k)
                islandBodies_[static_cast<size_t>(k)] =
                    body_[static_cast<size_t>(bodyOrder[static_cast<size_t>(k)])];
            callback.processIsland(&islandBodies_[static_cast<size_t>(run.first)], run.end - run.first,
                                   manifoldsHere ? &sortedManifolds_[static_cast<size_t>(firstManifold)]
                                                 : nullptr,
                                   manifoldsHere, run.island);
        }
        firstManifold += manifoldsHere;
    }
}

void IslandPass::updateActivation(const btAlignedObjectArray<btRigidBody*>& bodies, btScalar timeStep) {
    // The backend's rules (the body's updateDeactivation and wantsSleeping, then the world's), with
    // the state kept here and written once: a state write is a call into the backend, and a moving
    // body's state went to 0 and back to awake in every internal step.
    for (int i = 0; i < bodies.size(); ++i) {
        btRigidBody* body = bodies[i];
        if (!body) continue;
        const int before = body->getActivationState();
        int s = before;
        const auto set = [&s](int to) {
            if (s != DISABLE_DEACTIVATION && s != DISABLE_SIMULATION) s = to;
        };
        if (s != ISLAND_SLEEPING && s != DISABLE_DEACTIVATION) {
            const btScalar linear = body->getLinearSleepingThreshold();
            const btScalar angular = body->getAngularSleepingThreshold();
            if (body->getLinearVelocity().length2() < linear * linear &&
                body->getAngularVelocity().length2() < angular * angular) {
                body->setDeactivationTime(body->getDeactivationTime() + timeStep);
            } else {
                body->setDeactivationTime(0);
                set(0);
            }
        }
        bool wantsSleep;
        if (s == DISABLE_DEACTIVATION || gDisableDeactivation || gDeactivationTime == btScalar(0))
            wantsSleep = false;
        else if (s == ISLAND_SLEEPING || s == WANTS_DEACTIVATION)
            wantsSleep = true;
        else
            wantsSleep = body->getDeactivationTime() > gDeactivationTime;
        if (wantsSleep) {
            if (body->isStaticOrKinematicObject()) {
                set(ISLAND_SLEEPING);
            } else {
                if (s == ACTIVE_TAG) set(WANTS_DEACTIVATION);
                if (s == ISLAND_SLEEPING) {
                    body->setAngularVelocity(btVector3(0, 0, 0));
                    body->setLinearVelocity(btVector3(0, 0, 0));
                }
            }
        } else if (s != DISABLE_DEACTIVATION) {
            set(ACTIVE_TAG);
        }
        if (s != before) body->forceActivationState(s);
    }
}

// The world's overrides that hand the island work to the game's pass. With the backend's
// deterministic order of pairs the contacts are filtered and sorted another way: that case stays
// the backend's.
void GameDynamicsWorld::calculateSimulationIslands() {
    backendIslands_ = getDispatchInfo().m_deterministicOverlappingPairs;
    if (backendIslands_)
        btDiscreteDynamicsWorld::calculateSimulationIslands();
    else
        islands_.unite(*this, m_predictiveManifolds, m_constraints);
}

void GameDynamicsWorld::buildAndProcessIslands(btSimulationIslandManager::IslandCallback& callback) {
    if (backendIslands_)
        m_islandManager->buildAndProcessIslands(getDispatcher(), this, &callback);
    else
        islands_.buildAndProcess(*this, *getDispatcher(), m_islandManager->getSplitIslands(), callback);
}

void GameDynamicsWorld::updateActivationState(btScalar timeStep) {
    IslandPass::updateActivation(m_nonStaticRigidBodies, timeStep);
}

} // namespace platform::physics_detail
