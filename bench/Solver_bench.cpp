// The solver's rows alone: one pass over rows chaining the bodies of a pool laid out as the backend
// lays out its own (every other body 8 bytes off a 16-byte boundary), with the backend's scalar row
// and with the game's vector row. The bodies and the rows' impulses are put back after every pass,
// so the numbers stay those of one pass over a settled island rather than of rows pinned at their
// limits.

#include "platform/physics/ConstraintRows.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

using namespace platform::physics_detail;

namespace {

#if TANKS_VECTOR_ROWS

struct RowPool {
    std::vector<btSolverBody> bodies, start;
    std::vector<btSolverConstraint> rows;

    RowPool() {
        std::mt19937 rng(5);
        auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        auto vec = [&](float lo, float hi) { return btVector3(u(lo, hi), u(lo, hi), u(lo, hi)); };
        constexpr int kBodies = 256, kRows = 2048;
        bodies = std::vector<btSolverBody>(kBodies);
        for (int i = 0; i < kBodies; ++i) {
            btSolverBody& b = bodies[i];
            std::memset(static_cast<void*>(&b), 0, sizeof b);
            b.m_deltaLinearVelocity = vec(-0.1f, 0.1f);
            b.m_deltaAngularVelocity = vec(-0.1f, 0.1f);
            b.m_linearFactor = b.m_angularFactor = btVector3(1, 1, 1);
            b.m_invMass = btVector3(1, 1, 1) * u(0.01f, 1);
            b.m_originalBody = i ? reinterpret_cast<btRigidBody*>(&b) : nullptr; // body 0 is fixed
        }
        start = bodies;
        rows = std::vector<btSolverConstraint>(kRows);
        for (int i = 0; i < kRows; ++i) {
            btSolverConstraint& r = rows[i];
            std::memset(static_cast<void*>(&r), 0, sizeof r);
            // Neighbours share bodies, as the rows of one joint or contact do.
            r.m_solverBodyIdA = (i / 6) % kBodies;
            r.m_solverBodyIdB = (r.m_solverBodyIdA + 1 + i % 3) % kBodies;
            r.m_contactNormal1 = vec(-1, 1).normalized();
            r.m_contactNormal2 = -r.m_contactNormal1;
            r.m_relpos1CrossNormal = vec(-1, 1);
            r.m_relpos2CrossNormal = vec(-1, 1);
            r.m_angularComponentA = vec(-0.5f, 0.5f);
            r.m_angularComponentB = vec(-0.5f, 0.5f);
            r.m_jacDiagABInv = u(0.1f, 1);
            r.m_rhs = u(-1, 1);
            r.m_lowerLimit = -10;
            r.m_upperLimit = 10;
        }
    }

    template <typename Row> float pass(Row row) {
        float sum = 0;
        for (btSolverConstraint& r : rows) {
            sum += row(bodies[r.m_solverBodyIdA], bodies[r.m_solverBodyIdB], r);
        }
        std::memcpy(static_cast<void*>(&bodies[0]), &start[0], sizeof(btSolverBody) * bodies.size());
        for (btSolverConstraint& r : rows) r.m_appliedImpulse = 0;
        return sum;
    }
};

void BM_SolverRows(benchmark::State& state) {
    RowPool pool;
    const btSingleConstraintRowSolver backend =
        btSequentialImpulseConstraintSolver().getScalarConstraintRowSolverGeneric();
    const bool ours = state.range(0) != 0;
    for (auto _ : state) benchmark::DoNotOptimize(ours ? pool.pass(solveRowGeneric) : pool.pass(backend));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pool.rows.size()));
}

BENCHMARK(BM_SolverRows)->ArgName("vector")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#endif

} // namespace
