#pragma once
// Pieces that the solver's rows and the hinges' rows share, in vector registers and in plain
// arithmetic. Each keeps the backend's scalar order of products and sums, so that the rows built from
// them have its bits.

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
    Columns(__m128 column0, __m128 column1, __m128 column2) : c0(column0), c1(column1), c2(column2) {}
    __m128 times(__m128 v) const {
        const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z));
    }
};

inline __m128 splat(btScalar s) {
    return _mm_set1_ps(s);
}

/// x * x' + y * y', then + z * z'.
inline btScalar dot(__m128 a, __m128 b) {
    const __m128 m = _mm_mul_ps(a, b);
    return _mm_cvtss_f32(
        _mm_add_ss(_mm_add_ss(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1))), _mm_movehl_ps(m, m)));
}

/// (y z' - z y', z x' - x z', x y' - y x').
inline __m128 cross(__m128 a, __m128 b) {
    const __m128 aYzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bZxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 aZxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bYzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    return _mm_sub_ps(_mm_mul_ps(aYzx, bZxy), _mm_mul_ps(aZxy, bYzx));
}

inline __m128 negated(__m128 v) {
    return _mm_xor_ps(v, _mm_set1_ps(-0.0f));
}

/// x, y and z of a row; its fourth float is left as it is, as the backend leaves it.
inline void put(btScalar* row, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(row), v);
    _mm_store_ss(row + 2, _mm_movehl_ps(v, v));
}

/// x, y and z with a fourth float of zero, as the backend's vector arithmetic leaves its vectors.
inline void storeXyz(btVector3& v, __m128 x) {
    _mm_storeu_ps(v.m_floats, _mm_and_ps(x, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))));
}

} // namespace platform::physics_detail::vector_rows
#endif

namespace platform::physics_detail::scalar_rows {

/// x, y and z of a row, or their negations; the row's fourth float is left as it is.
inline void put(btScalar* row, const btVector3& v) {
    row[0] = v.x();
    row[1] = v.y();
    row[2] = v.z();
}

inline void putNegated(btScalar* row, const btVector3& v) {
    row[0] = -v.x();
    row[1] = -v.y();
    row[2] = -v.z();
}

} // namespace platform::physics_detail::scalar_rows
