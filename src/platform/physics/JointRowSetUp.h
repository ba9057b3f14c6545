#pragma once
// The solver's rows for a joint, cleared before the joint fills them in, in whole vector stores: the
// backend's bytes without its string store.

#include "platform/physics/ConstraintRows.h"

#if TANKS_VECTOR_ROWS
#include <BulletDynamics/ConstraintSolver/btSolverConstraint.h>
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace platform::physics_detail {

/// Rows as the backend hands them to a joint: every byte zero but the limits (unbounded), the two
/// solver bodies, the iterations and the joint the rows belong to. Inline: it runs for every joint
/// at every step.
inline void clearJointRows(btSolverConstraint* rows, int count, int bodyA, int bodyB, int iterations,
                           btTypedConstraint* joint) {
    // A row is ten 16-byte blocks: the four axes, the two angular components, the impulses and factors,
    // the target, softness and limits, the split impulse's target with the row's owner, and the
    // iterations with the two bodies. (offsetof on the backend's type, which is laid out as written.)
    constexpr size_t kTargetBlock = offsetof(btSolverConstraint, m_rhs);
    constexpr size_t kSplitBlock = offsetof(btSolverConstraint, m_rhsPenetration);
    constexpr size_t kBodiesBlock = offsetof(btSolverConstraint, m_overrideNumSolverIterations);
    static_assert(sizeof(btSolverConstraint) == 160 && kTargetBlock == 112 && kSplitBlock == 128 &&
                  kBodiesBlock == 144);
    static_assert(offsetof(btSolverConstraint, m_cfm) == kTargetBlock + 4 &&
                  offsetof(btSolverConstraint, m_lowerLimit) == kTargetBlock + 8 &&
                  offsetof(btSolverConstraint, m_upperLimit) == kTargetBlock + 12);
    static_assert(offsetof(btSolverConstraint, m_originalContactPoint) == kSplitBlock + 8);
    static_assert(offsetof(btSolverConstraint, m_frictionIndex) == kBodiesBlock + 4 &&
                  offsetof(btSolverConstraint, m_solverBodyIdA) == kBodiesBlock + 8 &&
                  offsetof(btSolverConstraint, m_solverBodyIdB) == kBodiesBlock + 12);

    // The backend clears each row with a memset, a string store of twenty words here; these are ten
    // stores of whole blocks (written out: as a loop the compiler makes them a string store again).
    const __m128i zero = _mm_setzero_si128();
    const __m128i target = _mm_castps_si128(_mm_setr_ps(0, 0, -SIMD_INFINITY, SIMD_INFINITY));
    const __m128i split = _mm_set_epi64x(static_cast<int64_t>(reinterpret_cast<intptr_t>(joint)), 0);
    const __m128i bodies = _mm_setr_epi32(iterations, 0, bodyA, bodyB);
    for (int j = 0; j < count; ++j) {
        auto* block = reinterpret_cast<__m128i*>(&rows[j]);
        _mm_storeu_si128(block, zero);
        _mm_storeu_si128(block + 1, zero);
        _mm_storeu_si128(block + 2, zero);
        _mm_storeu_si128(block + 3, zero);
        _mm_storeu_si128(block + 4, zero);
        _mm_storeu_si128(block + 5, zero);
        _mm_storeu_si128(block + 6, zero);
        _mm_storeu_si128(block + kTargetBlock / 16, target);
        _mm_storeu_si128(block + kSplitBlock / 16, split);
        _mm_storeu_si128(block + kBodiesBlock / 16, bodies);
    }
}

} // namespace platform::physics_detail
#endif
