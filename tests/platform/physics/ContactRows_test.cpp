// The game's solver bodies and contact and friction rows against the backend's own conversion, every
// byte: random bodies (moving, static, kinematic, locked axes, no inertia about an axis, forces and
// torques of the step) in random manifolds (points beyond the processing threshold, any contact
// flags, warm-started impulses, restitution, cached friction directions, points at rest and sliding),
// under every solver mode the game's conversion takes and some it leaves to the backend, with tiny,
// huge and infinite numbers among the others. The pools are filled with the same stale bytes first,
// so that a field written by one and not by the other shows. Then the island's write-back into the
// bodies, points and joints against the backend's, from the same iterations' results.

#include "platform/physics/ConstraintRows.h"

#include "platform/physics/JointRowsSupport.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace platform::physics_detail;

namespace {

#if TANKS_VECTOR_ROWS

// Builds random islands of bodies and contacts from fixed seeds, runs the backend's solver and the
// game's over them and compares raw memory. Both solvers share the collision objects but have
// their own copy of the manifolds, so companion ids are reset before a conversion and whole
// objects are put back between the two write-backs. The first test stops after the conversion; the
// second fills both solvers with the same made-up iteration results and goes on to the write-back.
// The generator below feeds all of it, so the order of its draws decides which islands come out.
// Without vector rows both tests are skipped.
class Numbers {
public:
    explicit Numbers(uint32_t seed) : rng_(seed) {}
    // The standard fixes the engine's output but not the distribution's, so an island number from
    // a failure message leads back to the same island only with the same standard library.
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    // Gives 0 to n - 1. The modulo is unsigned, so the result can't be negative; n must be above
    // zero.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
    // A percentage of 0 can't succeed and 100 can't fail, yet a number is drawn either way.
    bool chance(int percent) { return pick(100) < percent; }
    uint32_t bits() { return rng_(); }

    /// Mostly ordinary, with zeros of both signs and, with `extreme`, tiny, huge and infinite ones.
    float any(float range) {
        // With `extreme` off, the chance isn't drawn at all, so switching it on changes the
        // islands altogether and doesn't merely add odd numbers to the same ones.
        if (extreme && chance(10)) {
            const float sign = pick(2) ? 1.0f : -1.0f;
            switch (pick(4)) {
            case 0:
                return sign * std::numeric_limits<float>::infinity();
            case 1:
                // Finite itself, but its square is beyond the range of a float: 5e29 squared would
                // be 2.5e59, so lengths and dot products overflow to infinity.
                return sign * uniform(0.5f, 1) * 1e30f;
            case 2:
                // The counterpart at the small end: a normal float whose square underflows to
                // zero.
                return sign * uniform(0.5f, 1) * 1e-30f;
            default:
                // One to a thousand times the smallest denormal, which shows whether both sides
                // treat denormals alike.
                return sign * std::numeric_limits<float>::denorm_min() * static_cast<float>(1 + pick(1000));
            }
        }
        // Six in a hundred are plus zero and four minus zero. The two compare equal as floats but
        // differ in their sign bit, so the byte comparison tells them apart.
        const int kind = pick(100);
        if (kind < 6) return 0.0f;
        if (kind < 10) return -0.0f;
        // The range is therefore no bound: any(10) lies within 0.01, 10 or 400 of zero, depending
        // on the scale picked, with 10 three times out of five.
        static const float kScales[] = {1e-3f, 1, 1, 1, 40};
        return uniform(-range, range) * kScales[pick(5)];
    }
    btVector3 vector(float range, int zeroPercent = 0) {
        // With the default of 0 percent this still uses up a draw.
        if (chance(zeroPercent)) return btVector3(0, 0, 0);
        return btVector3(any(range), any(range), any(range));
    }
    btVector3 direction() {
        switch (pick(6)) {
        case 0: { // along an axis (the plane-space rule's branches on z, both signs)
            btVector3 v(0, 0, 0);
            v[pick(3)] = pick(2) ? 1.0f : -1.0f;
            return v;
        }
        case 1: // right at the plane-space rule's edge
            // Bullet's btPlaneSpace1 asks whether |z| is strictly greater than SIMDSQRT12. Here it
            // is exactly equal, so a rewrite that tested for "greater or equal" would take the
            // other branch and give other tangents.
            return btVector3(SIMDSQRT12, 0, pick(2) ? SIMDSQRT12 : -SIMDSQRT12);
        default: {
            btVector3 v(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
            // A vector shorter than 0.01 would lose precision when normalised, or divide by zero,
            // so the y axis stands in for it.
            if (v.length2() < 1e-4f) v.setValue(0, 1, 0);
            return v.normalized();
        }
        }
    }
    // Set by the user after construction. Two generators that must give the same numbers need the
    // same setting as well as the same seed.
    bool extreme = false;

private:
    // The one source of randomness: a draw added or removed anywhere shifts what comes after it,
    // in later islands too.
    std::mt19937 rng_;
};

/// The same stale bytes in the storage of a pool, as an earlier island leaves it.
template <class T> void fillStale(btAlignedObjectArray<T>& pool, int count, uint32_t seed) {
    // Makes room without constructing elements, so the bytes written below are what the storage
    // holds. The count must be above zero for &pool[0] to be valid.
    pool.resizeNoInitialize(count);
    std::mt19937 rng(seed);
    auto* bytes = reinterpret_cast<unsigned char*>(&pool[0]);
    for (size_t i = 0; i < static_cast<size_t>(count) * sizeof(T); ++i)
        bytes[i] = static_cast<unsigned char>(rng());
    // Sets the size back to zero but keeps the allocation. Rows added later without initialisation
    // then land on these bytes, and a field that one solver leaves unset holds the same value in
    // both.
    pool.resizeNoInitialize(0);
}

/// A solver whose body and contact conversion the test calls directly, after an island's set-up
/// would have cleared its pools.
template <class Solver> struct Converter : Solver {
    void convert(std::vector<btCollisionObject*>& bodies, std::vector<btPersistentManifold*>& manifolds,
                 const btContactSolverInfo& info) {
        // -1 says that no fixed body has been made in the pool yet; the conversion makes one when
        // a contact first needs it.
        this->m_fixedBodyId = -1;
        // The counts must cover the largest island, or a pool would grow into fresh memory without
        // the stale bytes. Seven objects at most need few solver bodies; six manifolds of four
        // points give up to 24 contact rows and, with two directions, 48 friction rows.
        fillStale(this->m_tmpSolverBodyPool, 64, 1);
        fillStale(this->m_tmpSolverContactConstraintPool, 64, 2);
        fillStale(this->m_tmpSolverContactFrictionConstraintPool, 128, 3);
        fillStale(this->m_tmpSolverContactRollingFrictionConstraintPool, 128, 4);
        // Bodies come first, since the contact rows refer to them by their index in the body pool.
        this->convertBodies(bodies.data(), static_cast<int>(bodies.size()), info);
        this->convertContacts(manifolds.data(), static_cast<int>(manifolds.size()), info);
    }
    /// The island's write-back into the bodies, points and joints.
    void finish(const btContactSolverInfo& info) { this->solveGroupCacheFriendlyFinish(nullptr, 0, info); }
    // These four writable views let solvedIsland put results into the pools; the const ones after
    // them serve the comparison.
    btAlignedObjectArray<btSolverBody>& bodyPool() { return this->m_tmpSolverBodyPool; }
    btConstraintArray& contactPool() { return this->m_tmpSolverContactConstraintPool; }
    btConstraintArray& frictionPool() { return this->m_tmpSolverContactFrictionConstraintPool; }
    btConstraintArray& jointPool() { return this->m_tmpSolverNonContactConstraintPool; }
    const btAlignedObjectArray<btSolverBody>& solverBodies() const { return this->m_tmpSolverBodyPool; }
    const btConstraintArray& contacts() const { return this->m_tmpSolverContactConstraintPool; }
    const btConstraintArray& frictions() const { return this->m_tmpSolverContactFrictionConstraintPool; }
    const btConstraintArray& rolling() const { return this->m_tmpSolverContactRollingFrictionConstraintPool; }
    // Stays -1 when no contact or body of the island needed the shared fixed body.
    int fixedBody() const { return this->m_fixedBodyId; }
};

struct Case {
    const char* name;
    // A mask of Bullet's SOLVER_ flags, copied unchanged into the island's solver info.
    int solverMode;
    bool extreme = false;       // tiny, huge and infinite numbers among the others
    bool backendPieces = false; // rolling friction and anisotropic friction on some manifolds
};

/// Bodies and manifolds of one random island. The manifolds are kept twice, one set for each
/// solver: the conversion writes friction directions and flags into their points.
struct Island {
    // Held by pointer, because `listed`, the manifolds and the joints keep the raw addresses of
    // these objects while the vector grows.
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<btCollisionObject*> listed; // the island's bodies as the solver gets them
    std::vector<int> companions;            // every object's companion id before the conversion
    // Both sets name the same objects. Rows keep addresses of points in here, so the vectors must
    // not change size between a conversion and the end of the comparison or write-back.
    std::vector<btPersistentManifold> manifolds[2];
    btContactSolverInfo info;

    Island(Numbers& n, const Case& c) {
        // Two to seven objects; at least two, so that a manifold can join two different ones.
        const int count = 2 + n.pick(6);
        for (int i = 0; i < count; ++i) {
            // Out of ten: one plain collision object, two fixed bodies, one kinematic and six
            // moving.
            const int kind = n.pick(10);
            if (kind == 0) {
                // A collision object that is not a body.
                auto o = std::make_unique<btCollisionObject>();
                o->setWorldTransform(btTransform(rotation(n), n.vector(20)));
                objects.push_back(std::move(o));
                continue;
            }
            const bool fixed = kind <= 2, kinematic = kind == 3;
            // Either 0.01 to 1 or 30 to 3000, so light bodies meet ones up to 300,000 times
            // heavier.
            btScalar mass = fixed || kinematic ? 0 : n.uniform(0.01f, 1) * (n.pick(2) ? 1.0f : 3000.0f);
            if (c.extreme && !fixed && !kinematic && n.chance(10)) mass = n.pick(2) ? 1e-30f : 1e30f;
            btVector3 inertia(n.uniform(0.01f, 1), n.uniform(0.01f, 1), n.uniform(0.01f, 1));
            inertia *= mass;
            // Bullet turns a zero inertia into a zero inverse, which means that the body can't be
            // turned about that axis, rather than dividing by it.
            if (n.chance(10)) inertia[n.pick(3)] = 0;
            btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, nullptr, inertia);
            auto b = std::make_unique<btRigidBody>(ci);
            if (kinematic)
                b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            // A body without mass but not marked static takes the fixed body, as a static one does.
            if (fixed && n.chance(20)) b->setCollisionFlags(0);
            // Bullet also recomputes the world-space inverse inertia from the pose here, so the
            // random rotation reaches the angular parts of the rows.
            b->setCenterOfMassTransform(btTransform(rotation(n), n.vector(20)));
            if (!fixed) {
                b->setLinearVelocity(n.vector(10, 30));
                b->setAngularVelocity(n.vector(10, 30));
                if (n.chance(20))
                    b->setLinearFactor(btVector3(1, n.pick(2) ? 0.0f : 1.0f, n.pick(2) ? 0.5f : 1.0f));
                if (n.chance(20)) b->setAngularFactor(btVector3(n.pick(2) ? 0.0f : 1.0f, 1, n.uniform(0, 1)));
                // Comes after the milder factor above and replaces it: such a body has mass but
                // can't be moved along any axis.
                if (n.chance(20)) b->setLinearFactor(btVector3(0, 0, 0));
                // Bullet multiplies a force or torque by the body's factors as it is applied, so
                // the factors have to be set before these two lines for a locked axis to take none
                // of it.
                if (n.chance(50)) b->applyCentralForce(n.vector(100));
                if (n.chance(50)) b->applyTorque(n.vector(100));
            }
            if (c.backendPieces && n.chance(10))
                b->setAnisotropicFriction(btVector3(n.uniform(0, 1), 1, n.uniform(0, 1)),
                                          n.pick(2) ? btCollisionObject::CF_ANISOTROPIC_FRICTION
                                                    : btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
            objects.push_back(std::move(b));
        }
        // The island lists its moving and kinematic bodies, a kinematic one sometimes not.
        for (auto& o : objects) {
            // Null for a plain collision object, which therefore doesn't get listed; it can still
            // take part in a manifold.
            const btRigidBody* b = btRigidBody::upcast(o.get());
            // The static test reads the flag and not the mass. A massless body whose flags were
            // cleared above passes it and is listed.
            if (b && !b->isStaticObject() && !(b->isKinematicObject() && n.chance(30)))
                listed.push_back(o.get());
        }
        // -1 means no solver body assigned yet.
        companions.assign(objects.size(), -1);

        // Many settings take a usual value half the time and a random one otherwise, so both the
        // ordinary path and odd combinations are met. Whatever isn't set here keeps Bullet's
        // default.
        info.m_timeStep = n.pick(2) ? 1 / 60.0f : n.uniform(1e-4f, 0.1f);
        info.m_solverMode = c.solverMode;
        info.m_sor = n.pick(2) ? 1.0f : n.uniform(0.5f, 1.5f);
        info.m_erp2 = n.uniform(0, 1);
        info.m_globalCfm = n.pick(2) ? 0.0f : n.uniform(0, 0.1f);
        info.m_linearSlop = n.pick(2) ? 0.0f : n.uniform(0, 0.01f);
        info.m_splitImpulse = n.pick(2);
        // Bullet moves the position correction of points deeper than this into a separate push. At
        // -0.04 with no slop, a point at -0.07 gets one and a point at -0.01 doesn't; the
        // distances drawn below fall on both sides.
        info.m_splitImpulsePenetrationThreshold = n.pick(2) ? -0.04f : n.uniform(-0.1f, 0.1f);
        info.m_restitutionVelocityThreshold = n.pick(2) ? 0.2f : n.uniform(0, 2);
        info.m_warmstartingFactor = n.pick(2) ? 0.85f : n.uniform(0, 1);
        info.m_frictionERP = n.uniform(0, 1);

        const int manifoldCount = 1 + n.pick(6);
        for (int m = 0; m < manifoldCount; ++m) {
            const int i = n.pick(static_cast<int>(objects.size()));
            // Draws from one object fewer and steps over i, so the two differ and the others stay
            // equally likely. With four objects and i = 1, draws of 0, 1 and 2 become 0, 2 and 3.
            int j = n.pick(static_cast<int>(objects.size()) - 1);
            if (j >= i) ++j;
            // The last argument is the processing threshold, random in a quarter of the manifolds.
            // At -0.03, a point with distance 0 gets no contact row, while one at -0.05 does.
            btPersistentManifold manifold(objects[i].get(), objects[j].get(), 0, 0.04f,
                                          n.pick(4) ? 0.04f : n.uniform(-0.05f, 0.1f));
            // At most four, which is what a Bullet manifold holds, so no added point pushes out an
            // earlier one.
            const int points = 1 + n.pick(4);
            for (int k = 0; k < points; ++k)
                manifold.addManifoldPoint(point(n, c, *objects[i], *objects[j]));
            manifolds[0].push_back(manifold);
        }
        // Copied before either conversion, so both solvers start from equal points.
        manifolds[1] = manifolds[0];
    }

    static btQuaternion rotation(Numbers& n) {
        btQuaternion r(n.uniform(-1, 1), n.uniform(-1, 1), n.uniform(-1, 1), n.uniform(-1, 1));
        // Four numbers too close to zero can't be normalised into a rotation, so the identity
        // takes their place.
        return r.length2() < 1e-4f ? btQuaternion::getIdentity() : r.normalized();
    }

    static btManifoldPoint point(Numbers& n, const Case& c, const btCollisionObject& a,
                                 const btCollisionObject& b) {
        // A zero normal leaves nothing to build tangents from; it comes up only with extreme
        // numbers.
        const btVector3 normal = c.extreme && n.chance(5) ? btVector3(0, 0, 0) : n.direction();
        // Two thirds lie between deep penetration and a small gap. The rest come from any(0.1),
        // which reaches 4 units, or infinity in the extreme cases.
        const btScalar distance = n.pick(3) ? n.uniform(-0.1f, 0.02f) : n.any(0.1f);
        btManifoldPoint p(n.vector(2), n.vector(2), normal, distance);
        p.m_positionWorldOnB = b.getWorldTransform().getOrigin() + n.vector(2);
        // Three in ten points have positions that agree with the distance along the normal. In the
        // others A's position is independent, which is fine here: both conversions only have to
        // treat the same input alike.
        p.m_positionWorldOnA = n.chance(30) ? p.m_positionWorldOnB + normal * distance
                                            : a.getWorldTransform().getOrigin() + n.vector(2);
        p.m_combinedFriction = n.pick(4) ? n.uniform(0, 1.5f) : 0.0f;
        p.m_combinedRestitution = n.pick(2) ? 0.0f : n.uniform(0, 1);
        if (c.backendPieces && n.chance(10)) {
            p.m_combinedRollingFriction = n.uniform(0.01f, 0.2f);
            p.m_combinedSpinningFriction = n.uniform(0, 0.1f);
        }
        p.m_appliedImpulse = n.pick(3) ? n.any(50) : 0.0f;
        p.m_appliedImpulseLateral1 = n.any(10);
        p.m_appliedImpulseLateral2 = n.any(10);
        p.m_contactMotion1 = n.pick(2) ? 0.0f : n.any(2);
        p.m_contactMotion2 = n.pick(2) ? 0.0f : n.any(2);
        p.m_frictionCFM = n.pick(2) ? 0.0f : n.uniform(0, 0.1f);
        // The mask keeps the five lowest bits, so any combination of those flags can occur,
        // including ones that a collision pass wouldn't set together.
        p.m_contactPointFlags = n.pick(2) ? 0 : static_cast<int>(n.bits() & 31);
        // Stiffness and damping, or a softness of the point's own, as the flags say.
        if (p.m_contactPointFlags & BT_CONTACT_FLAG_CONTACT_STIFFNESS_DAMPING) {
            // Each is zero a quarter of the time. When both are, the denominator that Bullet forms
            // from them, time step times stiffness plus damping, is zero and its lower limit takes
            // over.
            p.m_combinedContactStiffness1 = n.pick(4) ? n.uniform(0, 1e5f) : 0.0f;
            p.m_combinedContactDamping1 = n.pick(4) ? n.uniform(0, 1e3f) : 0.0f;
        } else {
            // In Bullet's point these two share storage with the stiffness and damping above, so
            // only one pair can be set: writing both would leave just the later one.
            p.m_contactCFM = n.uniform(0, 0.1f);
            p.m_contactERP = n.uniform(0, 1);
        }
        // Neither direction is made perpendicular to the normal or to the other. They matter where
        // the solver mode and the point's flags have it use cached directions.
        p.m_lateralFrictionDir1 = n.direction();
        p.m_lateralFrictionDir2 = n.direction();
        p.m_lifeTime = n.pick(100);
        return p;
    }

    /// The solver's copies of the manifolds, converted by `solver`.
    template <class Solver> void convert(Converter<Solver>& solver, int copy) {
        // The ids live in the shared objects, and the solver converted first leaves its own
        // indices there. Without the reset the second would start from those.
        for (size_t i = 0; i < objects.size(); ++i)
            objects[i]->setCompanionId(companions[i]);
        // These are addresses of the vector's own elements, which is what lets bytesOf recognise a
        // row's contact point as lying inside this copy.
        std::vector<btPersistentManifold*> pointers;
        for (btPersistentManifold& m : manifolds[copy])
            pointers.push_back(&m);
        solver.convert(listed, pointers, info);
    }
};

/// A row's bytes, its contact point named by its place among the copy's manifolds. The backend's
/// rolling friction rows copy an axis whose fourth float it never sets (bytes of its stack): with
/// `axesOnly` those fourth floats are left out.
std::vector<unsigned char> bytesOf(const btSolverConstraint& row,
                                   const std::vector<btPersistentManifold>& manifolds, bool axesOnly) {
    // Works on a copy, since the row itself is still needed as it is.
    btSolverConstraint r = row;
    const auto* p = static_cast<const unsigned char*>(r.m_originalContactPoint);
    const auto* begin = reinterpret_cast<const unsigned char*>(manifolds.data());
    // The same point has different addresses in the two copies, so the pointer becomes its byte
    // offset plus one: offset 0 gives 1, which keeps the first byte apart from a null pointer. A
    // pointer from elsewhere is left alone.
    if (p >= begin && p < begin + manifolds.size() * sizeof(btPersistentManifold))
        r.m_originalContactPoint = reinterpret_cast<void*>(p - begin + 1);
    if (axesOnly)
        for (btVector3* v : {&r.m_relpos1CrossNormal, &r.m_contactNormal1, &r.m_relpos2CrossNormal,
                             &r.m_contactNormal2, &r.m_angularComponentA, &r.m_angularComponentB})
            v->m_floats[3] = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
    return std::vector<unsigned char>(bytes, bytes + sizeof r);
}

using testing_support::firstDifference;

/// Where two pools' rows first differ, or nothing.
std::string compareRows(const char* pool, const btConstraintArray& expected, const btConstraintArray& got,
                        const Island& island, bool axesOnly) {
    // Checked first, because the loop below indexes both pools by the first one's size.
    if (expected.size() != got.size())
        return std::string(pool) + ": " + std::to_string(expected.size()) + " rows against " +
               std::to_string(got.size());
    for (int i = 0; i < expected.size(); ++i) {
        const auto x = bytesOf(expected[i], island.manifolds[0], axesOnly);
        const auto y = bytesOf(got[i], island.manifolds[1], axesOnly);
        // Negative means equal; otherwise it is the offset of the first byte that differs, which
        // can be looked up in the row's layout.
        const int k = firstDifference(x.data(), y.data(), x.size());
        if (k >= 0) return std::string(pool) + " row " + std::to_string(i) + ": byte " + std::to_string(k);
    }
    return {};
}

std::string compare(const Converter<btSequentialImpulseConstraintSolver>& backend,
                    const Converter<GameConstraintSolver>& game, const Island& island) {
    // Bodies are compared before rows, since a wrong solver body would also spoil the rows built
    // from it and the first difference found is the one reported.
    const auto& x = backend.solverBodies();
    const auto& y = game.solverBodies();
    if (x.size() != y.size())
        return "solver bodies: " + std::to_string(x.size()) + " against " + std::to_string(y.size());
    for (int i = 0; i < x.size(); ++i) {
        // The pointer to the original body needs no translation here, unlike a row's contact
        // point: both solvers work on the same objects.
        const int k = firstDifference(reinterpret_cast<const unsigned char*>(&x[i]),
                                      reinterpret_cast<const unsigned char*>(&y[i]), sizeof(btSolverBody));
        if (k >= 0) return "solver body " + std::to_string(i) + ": byte " + std::to_string(k);
    }
    if (backend.fixedBody() != game.fixedBody()) return "fixed body";
    // Pointers go into the tuples so that the pools aren't copied.
    for (const auto& [name, px, py, axesOnly] :
         {std::tuple{"contacts", &backend.contacts(), &game.contacts(), false},
          std::tuple{"friction", &backend.frictions(), &game.frictions(), false},
          std::tuple{"rolling friction", &backend.rolling(), &game.rolling(), true}}) {
        const std::string d = compareRows(name, *px, *py, island, axesOnly);
        if (!d.empty()) return d;
    }
    // The points keep the friction directions and flags the conversion gave them.
    for (size_t m = 0; m < island.manifolds[0].size(); ++m)
        for (int k = 0; k < island.manifolds[0][m].getNumContacts(); ++k)
            if (firstDifference(
                    reinterpret_cast<const unsigned char*>(&island.manifolds[0][m].getContactPoint(k)),
                    reinterpret_cast<const unsigned char*>(&island.manifolds[1][m].getContactPoint(k)),
                    sizeof(btManifoldPoint)) >= 0)
                return "manifold " + std::to_string(m) + ", point " + std::to_string(k);
    return {};
}

TEST(ContactRows, GiveTheBackendsBytesOnRandomManifolds) {
    constexpr int kWarm = SOLVER_USE_WARMSTARTING | SOLVER_SIMD;
    const Case cases[] = {
        {"the game's mode", kWarm},
        {"no warm starting", SOLVER_SIMD},
        {"two friction directions", kWarm | SOLVER_USE_2_FRICTION_DIRECTIONS},
        {"friction directions across the normal",
         kWarm | SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION},
        {"two fixed friction directions, cached", kWarm | SOLVER_USE_2_FRICTION_DIRECTIONS |
                                                      SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION |
                                                      SOLVER_ENABLE_FRICTION_DIRECTION_CACHING},
        {"cached friction directions", kWarm | SOLVER_ENABLE_FRICTION_DIRECTION_CACHING},
        {"cached, two directions",
         kWarm | SOLVER_ENABLE_FRICTION_DIRECTION_CACHING | SOLVER_USE_2_FRICTION_DIRECTIONS},
        {"tiny, huge and infinite numbers", kWarm, true},
        {"tiny, huge and infinite numbers, two friction directions", kWarm | SOLVER_USE_2_FRICTION_DIRECTIONS,
         true},
        {"rolling and anisotropic friction left to the backend", kWarm, false, true},
        {"rolling and anisotropic friction, two directions", kWarm | SOLVER_USE_2_FRICTION_DIRECTIONS, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same seed for each case. The island's draws don't depend on the solver mode, so
        // cases that differ only in mode run on the same islands.
        Numbers n(20261225);
        n.extreme = c.extreme;
        int mismatches = 0;
        // Five failing islands are enough to see a pattern; without the limit, one wrong field
        // could flood the log.
        for (int i = 0; i < 3000 && mismatches < 5; ++i) {
            Island island(n, c);
            Converter<btSequentialImpulseConstraintSolver> backend;
            Converter<GameConstraintSolver> game;
            island.convert(backend, 0);
            // The backend's ids must be saved now, because the next conversion resets them in the
            // shared objects and writes the game's.
            std::vector<int> companions;
            for (auto& o : island.objects)
                companions.push_back(o->getCompanionId());
            island.convert(game, 1);
            std::string difference = compare(backend, game, island);
            for (size_t k = 0; k < island.objects.size() && difference.empty(); ++k)
                if (island.objects[k]->getCompanionId() != companions[k])
                    difference = "companion id " + std::to_string(k);
            if (!difference.empty()) {
                ++mismatches;
                ADD_FAILURE() << "island " << i << ": " << difference;
            }
        }
    }
}

/// Every byte of an object, to compare and to put back as it was.
template <class T> std::vector<unsigned char> bytesOf(const T& object) {
    // Takes the size of the static type: through a base reference, only the base part would be
    // copied.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&object);
    return std::vector<unsigned char>(bytes, bytes + sizeof(T));
}
template <class T> void restore(T& object, const std::vector<unsigned char>& bytes) {
    // The bytes contain the object's internal pointers, so they must come from this same object,
    // and nothing it owns on the heap is put back with them.
    std::memcpy(static_cast<void*>(&object), bytes.data(), sizeof(T));
}

/// Joints between an island's bodies for the write-back: each with a few rows, some reporting their
/// forces, some with a breaking impulse the rows reach.
struct Joints {
    // The joints refer to the island's bodies, so the island must outlive them.
    std::vector<std::unique_ptr<btPoint2PointConstraint>> joints;
    // Each is held by pointer because its joint keeps the raw address while this vector grows.
    std::vector<std::unique_ptr<btJointFeedback>> feedback;

    Joints(Numbers& n, Island& island) {
        std::vector<btRigidBody*> bodies;
        for (auto& o : island.objects)
            if (btRigidBody* b = btRigidBody::upcast(o.get())) bodies.push_back(b);
        // A joint needs two bodies; an island of mostly plain objects gets none.
        if (bodies.size() < 2) return;
        const int count = n.pick(4);
        for (int i = 0; i < count; ++i) {
            btRigidBody& a = *bodies[static_cast<size_t>(n.pick(static_cast<int>(bodies.size())))];
            btRigidBody& b = *bodies[static_cast<size_t>(n.pick(static_cast<int>(bodies.size())))];
            // The same body drawn twice gives no joint, so there can be fewer than `count`.
            if (&a == &b) continue;
            auto joint = std::make_unique<btPoint2PointConstraint>(a, b, n.vector(1), n.vector(1));
            if (n.chance(50)) {
                feedback.push_back(std::make_unique<btJointFeedback>());
                btJointFeedback& fb = *feedback.back();
                // Starts from random values because Bullet's write-back adds to the feedback. From
                // zero, overwriting and adding would give the same result.
                fb.m_appliedForceBodyA = n.vector(5);
                fb.m_appliedForceBodyB = n.vector(5);
                fb.m_appliedTorqueBodyA = n.vector(5);
                fb.m_appliedTorqueBodyB = n.vector(5);
                joint->setJointFeedback(&fb);
            }
            // The rows' impulses from any(30) often pass this. With a threshold of 12, an impulse
            // of -15 disables the joint, since its magnitude counts.
            if (n.chance(30)) joint->setBreakingImpulseThreshold(n.uniform(0, 20));
            joints.push_back(std::move(joint));
        }
    }
};

/// The iterations' results, the same in both solvers: the bodies' velocity changes, pushes and turns
/// (often none), the rows' impulses, and rows for the joints.
template <class Solver>
void solvedIsland(Converter<Solver>& solver, const Joints& joints, uint32_t seed, bool extreme) {
    // A generator of its own from the given seed, so two calls draw the same results as long as
    // the pools have the same sizes and the same entries without a body.
    Numbers n(seed);
    n.extreme = extreme;
    btAlignedObjectArray<btSolverBody>& bodies = solver.bodyPool();
    for (int i = 0; i < bodies.size(); ++i) {
        btSolverBody& s = bodies[i];
        // An entry without an original body, such as the shared fixed one, has nothing to be
        // written back to.
        if (!s.m_originalBody) continue;
        s.m_deltaLinearVelocity = n.vector(10, 20);
        s.m_deltaAngularVelocity = n.vector(10, 20);
        // Bit 0 gives a push and bit 1 a turn: 0 means neither, 3 both. The backend moves a body's
        // pose only when one of them isn't zero, so both paths are met.
        const int moves = n.pick(4);
        s.m_pushVelocity = moves & 1 ? n.vector(1) : btVector3(0, 0, 0);
        s.m_turnVelocity = moves & 2 ? n.vector(n.pick(2) ? 1e-3f : 5) : btVector3(0, 0, 0);
        // No turn at all, but with zeros of either sign. Minus zero equals zero as a float, so a
        // check on the bits instead would wrongly see a turn.
        if (n.chance(10)) s.m_turnVelocity.setValue(n.pick(2) ? -0.0f : 0.0f, 0, n.pick(2) ? -0.0f : 0.0f);
    }
    for (btConstraintArray* pool : {&solver.contactPool(), &solver.frictionPool()})
        for (int i = 0; i < pool->size(); ++i)
            (*pool)[i].m_appliedImpulse = n.any(30);
    btConstraintArray& rows = solver.jointPool();
    rows.resizeNoInitialize(0);
    for (const auto& joint : joints.joints) {
        const int count = 1 + n.pick(3);
        for (int k = 0; k < count; ++k) {
            btSolverConstraint& row = rows.expand();
            row.m_contactNormal1 = n.vector(1);
            row.m_contactNormal2 = n.vector(1);
            row.m_relpos1CrossNormal = n.vector(2);
            row.m_relpos2CrossNormal = n.vector(2);
            row.m_appliedImpulse = n.any(30);
            // For a joint's row this field holds the joint instead of a contact point; the
            // write-back finds through it the joint to report to or disable.
            row.m_originalContactPoint = joint.get();
        }
    }
}

TEST(SolverFinish, GivesTheBackendsBytesOnRandomIslands) {
    constexpr int kWarm = SOLVER_USE_WARMSTARTING | SOLVER_SIMD;
    const Case cases[] = {
        {"the game's mode", kWarm},
        {"no warm starting", SOLVER_SIMD},
        {"two friction directions", kWarm | SOLVER_USE_2_FRICTION_DIRECTIONS},
        {"tiny, huge and infinite numbers", kWarm | SOLVER_USE_2_FRICTION_DIRECTIONS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Numbers n(20261226);
        n.extreme = c.extreme;
        int mismatches = 0;
        for (int i = 0; i < 2000 && mismatches < 5; ++i) {
            Island island(n, c);
            Joints joints(n, island);
            // Scales the turn velocity when the write-back moves a pose, so it matters to this
            // test and not to the conversion.
            island.info.m_splitImpulseTurnErp = n.pick(2) ? 0.1f : n.uniform(0, 1);
            Converter<btSequentialImpulseConstraintSolver> backend;
            Converter<GameConstraintSolver> game;
            island.convert(backend, 0);
            island.convert(game, 1);
            // Drawn once and used for both solvers; a draw for each would give them different
            // results.
            const uint32_t seed = n.bits();
            solvedIsland(backend, joints, seed, c.extreme);
            solvedIsland(game, joints, seed, c.extreme);

            // The backend's write-back first, then the game's into the same objects as they were.
            std::vector<std::vector<unsigned char>> before, after;
            // Saves objects, joints and feedback in that order. The restoring loops below count
            // through the list with one index and must keep to the same order.
            auto snapshot = [&](std::vector<std::vector<unsigned char>>& into) {
                into.clear();
                // The upcast makes bytesOf take the whole rigid body and not just its
                // collision-object part.
                for (auto& o : island.objects)
                    into.push_back(btRigidBody::upcast(o.get()) ? bytesOf(*btRigidBody::upcast(o.get()))
                                                               : bytesOf(*o));
                for (auto& j : joints.joints)
                    into.push_back(bytesOf(*j));
                for (auto& f : joints.feedback)
                    into.push_back(bytesOf(*f));
            };
            // Taken after both conversions, so it includes the companion ids they left and both
            // write-backs start from the same state.
            snapshot(before);
            backend.finish(island.info);
            snapshot(after);
            size_t k = 0;
            // The manifolds aren't restored, since each solver writes into its own copy.
            for (auto& o : island.objects) {
                if (btRigidBody* b = btRigidBody::upcast(o.get()))
                    restore(*b, before[k++]);
                else
                    restore(*o, before[k++]);
            }
            for (auto& j : joints.joints)
                restore(*j, before[k++]);
            for (auto& f : joints.feedback)
                restore(*f, before[k++]);
            game.finish(island.info);
            std::vector<std::vector<unsigned char>> got;
            snapshot(got);

            std::string difference;
            for (size_t m = 0; m < got.size() && difference.empty(); ++m) {
                // Both snapshots come from the same objects in the same order, so entry m has the
                // same size in each.
                const int byte = firstDifference(after[m].data(), got[m].data(), got[m].size());
                if (byte >= 0) difference = "object " + std::to_string(m) + ": byte " + std::to_string(byte);
            }
            for (size_t m = 0; m < island.manifolds[0].size() && difference.empty(); ++m)
                for (int p = 0; p < island.manifolds[0][m].getNumContacts(); ++p)
                    if (firstDifference(
                            reinterpret_cast<const unsigned char*>(&island.manifolds[0][m].getContactPoint(p)),
                            reinterpret_cast<const unsigned char*>(&island.manifolds[1][m].getContactPoint(p)),
                            sizeof(btManifoldPoint)) >= 0)
                        difference = "manifold " + std::to_string(m) + ", point " + std::to_string(p);
            // The write-back has to leave these pools empty, or the next island solved would begin
            // with this one's bodies and rows.
            if (backend.bodyPool().size() || game.bodyPool().size() || game.contactPool().size() ||
                game.frictionPool().size() || game.jointPool().size())
                difference = "pools left filled";
            if (!difference.empty()) {
                ++mismatches;
                ADD_FAILURE() << "island " << i << ": " << difference;
            }
        }
    }
}

#else

// Uses the same names as the tests above, so a build without vector rows lists them as skipped
// instead of missing.
TEST(ContactRows, GiveTheBackendsBytesOnRandomManifolds) {
    GTEST_SKIP() << "the solver keeps the backend's contact rows here";
}

TEST(SolverFinish, GivesTheBackendsBytesOnRandomIslands) {
    GTEST_SKIP() << "the test's islands come from the game's contact rows";
}

#endif

} // namespace
