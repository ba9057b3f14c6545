#pragma once
// The backend's island pass of every internal step, done by the game to the same results: the same
// union of bodies that touch or are joined, the same island numbers on the bodies, the same sleep and
// wake decisions, and each island's bodies and contacts handed over in the backend's order (so that
// the solver's rows, and with them the bits, stay the same). What it saves: the backend sorts every
// body and every contact by island in every internal step with a sort whose result depends on the
// whole sequence of island numbers; here the sort is done only when that sequence changed, and last
// time's order is used otherwise. Likewise the union's roots are worked out again only when the
// sequence of unions changed, and only awake islands' bodies are gathered. The backend's loops over
// every object are also done with fewer calls and passes.

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include <vector>

namespace platform::physics_detail {

class IslandPass {
public:
    /// The backend's union of the bodies (its world's calculateSimulationIslands): every body that
    /// moves gets a number in the world's order of objects; bodies whose bounds overlap (and that
    /// merge islands), predictive contacts and enabled joints between two moving bodies join their
    /// sets; each moving body's island tag becomes its set's root, every other object's -1.
    void unite(btCollisionWorld& world, const btAlignedObjectArray<btPersistentManifold*>& predictive,
               const btAlignedObjectArray<btTypedConstraint*>& joints);

    /// The backend's buildAndProcessIslands after `unite`: puts islands with no awake body to sleep
    /// and wakes the rest, lets kinematic bodies wake what they touch, and calls `callback` for each
    /// awake island (or once for everything when islands are not split).
    void buildAndProcess(btCollisionWorld& world, btDispatcher& dispatcher, bool splitIslands,
                         btSimulationIslandManager::IslandCallback& callback);

    /// The backend world's updateActivationState: each moving body's count towards sleep, and its
    /// state from it.
    static void updateActivation(const btAlignedObjectArray<btRigidBody*>& bodies, btScalar timeStep);

private:
    int find(int x) {
        while (x != parent_[static_cast<size_t>(x)]) {
            const int up = parent_[static_cast<size_t>(parent_[static_cast<size_t>(x)])];
            parent_[static_cast<size_t>(x)] = up;
            x = up;
        }
        return x;
    }
    /// The backend's union: the first set's root goes under the second's.
    void join(int p, int q) {
        const int i = find(p), j = find(q);
        if (i != j) parent_[static_cast<size_t>(i)] = j;
    }

    /// A key of a sort and where its element stood before the sort.
    struct Keyed {
        int key, at;
    };
    /// The order the backend's sort gives `keys`: the same sort (from its header) over the same keys
    /// makes the same comparisons and swaps whatever the elements carry, so the order is worked out
    /// once for a sequence of keys and kept while the sequence stays.
    struct SortedOrder {
        std::vector<int> keys;  // the sequence last sorted
        std::vector<int> order; // the position each sorted place took its element from
        btAlignedObjectArray<Keyed> scratch;
        bool fresh = false; // the last call sorted
        /// Sorts `now` unless it is the sequence of last time. Returns the order.
        const std::vector<int>& of(const std::vector<int>& now);
    };

    // By a moving body's number (the first `bodies_` places; the arrays keep the room of the most
    // objects seen):
    int bodies_ = 0;
    std::vector<btCollisionObject*> body_;
    std::vector<int> parent_; // the union's sets
    std::vector<int> root_;   // each body's island (its set's root)
    std::vector<char> awake_; // by root: whether an island has a body that keeps it awake
    /// A union asked for, by the two bodies' numbers.
    struct Join {
        int p, q;
    };
    std::vector<Join> joins_, lastJoins_; // this step's unions, and those the roots were worked out from
    SortedOrder bodyOrder_, manifoldOrder_;
    std::vector<btPersistentManifold*> manifolds_; // this step's contacts of awake islands
    std::vector<int> manifoldKeys_;                // and their islands
    std::vector<btPersistentManifold*> sortedManifolds_;
    std::vector<int> sortedManifoldKeys_;
    /// An island's place in the bodies' sorted order.
    struct Run {
        int island, first, end;
    };
    std::vector<Run> runs_;                        // kept with the bodies' order
    std::vector<btCollisionObject*> islandBodies_; // the awake islands' bodies in that order
    /// A kinematic body's wake of `o`, as the backend's, noting `o`'s island awake if it woke.
    void wake(const btCollisionObject* o);
};

} // namespace platform::physics_detail
