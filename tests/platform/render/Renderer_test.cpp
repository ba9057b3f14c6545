#include "platform/render/Renderer.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstring>
#include <random>

namespace {

using platform::Mat4;
using platform::Vec3;
using platform::Vec4;

// The box as the matrix library's own product gives it: what the written-out form must match to the bit,
// because a box edge exactly on a view plane decides whether game code sees a tank.
void referenceBounds(const Mat4& m, const Vec3& lo, const Vec3& hi, Vec3& outMin, Vec3& outMax) {
    const Vec3 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
    const Vec3 c = Vec3(m * Vec4(centre, 1.0f));
    Vec3 e(0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) e[i] += std::abs(m[j][i]) * half[j];
    outMin = c - e;
    outMax = c + e;
}

TEST(TransformBounds, MatchesTheMatrixProductToTheBitForPosesWithAndWithoutExactZeros) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> any(-50.0f, 50.0f), unit(-1.0f, 1.0f), size(0.01f, 8.0f);
    const float quarterTurns[] = {0.0f, 90.0f, 180.0f, -90.0f};
    for (int i = 0; i < 20000; ++i) {
        // Every fourth pose is axis-aligned, with zero and minus-zero entries where a wrong sum would show.
        const bool aligned = i % 4 == 0;
        const Vec3 axis = aligned ? Vec3(0, 1, 0) : glm::normalize(Vec3(unit(rng), unit(rng), unit(rng)) + Vec3(0, 0, 1e-3f));
        const float degrees = aligned ? quarterTurns[i / 4 % 4] : any(rng) * 7.0f;
        const Vec3 position = i % 8 == 0 ? Vec3(-0.0f, 0.0f, any(rng)) : Vec3(any(rng), any(rng), any(rng));
        const Mat4 m = glm::translate(Mat4(1.0f), position) * glm::rotate(Mat4(1.0f), glm::radians(degrees), axis) *
                       glm::scale(Mat4(1.0f), Vec3(size(rng), i % 5 == 0 ? -size(rng) : size(rng), size(rng)));
        const Vec3 lo(any(rng), any(rng), i % 6 == 0 ? -0.0f : any(rng));
        const Vec3 hi = lo + Vec3(size(rng), i % 7 == 0 ? 0.0f : size(rng), size(rng));
        Vec3 a, b, refA, refB;
        platform::transformBounds(m, lo, hi, a, b);
        referenceBounds(m, lo, hi, refA, refB);
        ASSERT_EQ(std::memcmp(&a, &refA, sizeof a), 0) << "pose " << i;
        ASSERT_EQ(std::memcmp(&b, &refB, sizeof b), 0) << "pose " << i;
    }
}

} // namespace
