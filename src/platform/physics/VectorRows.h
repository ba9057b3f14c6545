#pragma once
// Vector-register pieces that the solver's rows and the free hinge's rows share. Each keeps the
// backend's scalar order of products and sums, so that the rows built from them have its bits.

#include "platform/physics/ConstraintRows.h"

#if TANKS_VECTOR_ROWS
#include <LinearMath/btMatrix3x3.h>
#include <emmintrin.h>

namespace platform::physics_detail::vector_rows {

// The backend's structures are laid out without 16-byte alignment here (a solver body takes 248
// bytes, so every other one in the pool starts 8 bytes off); their fourth float is loaded but not
// relied on.
inline __m128 load(const btVector3& v) {
    return _mm_loadu_ps(v.m_floats);
}

/// A matrix by columns, so that its product with a vector is the backend's three row dot products,
/// each x + y, then + z.
struct Columns {
    __m128 c0, c1, c2;
    explicit Columns(const btMatrix3x3& m) {
        // A row's fourth float ends up in the dropped fourth column.
        __m128 r0 = load(m[0]), r1 = load(m[1]), r2 = load(m[2]), r3 = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        c0 = r0, c1 = r1, c2 = r2;
    }
    __m128 times(__m128 v) const {
        const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z));
    }
};

} // namespace platform::physics_detail::vector_rows
#endif
