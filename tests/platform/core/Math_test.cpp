#include "platform/core/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace platform;

namespace {

void expectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Math, EulerConventions) {
    // Positive yaw turns forward towards right; positive pitch turns the nose down.
    expectNear(fromEuler(0, 90, 0) * vec3::forward, vec3::right);
    expectNear(fromEuler(90, 0, 0) * vec3::forward, -vec3::up);
    // Roll applies first, then pitch, then yaw.
    const Quat q = fromEuler(30, 40, 50);
    const Quat expected = angleAxis(40, vec3::up) * angleAxis(30, vec3::right) * angleAxis(50, vec3::forward);
    expectNear(q * Vec3(1, 2, 3), expected * Vec3(1, 2, 3));
}

TEST(Math, EulerReadBackLiesInRangeAndRoundTrips) {
    const Vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {-10, -20, -30}, {350, 359.5f, 1}, {80, 200, 170}, {0, 720, 0}};
    for (const Vec3& e : cases) {
        const Vec3 back = toEuler(fromEuler(e));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
        expectNear(fromEuler(back) * Vec3(1, 2, 3), fromEuler(e) * Vec3(1, 2, 3), 1e-3f);
    }
    // Gimbal lock at +-90 pitch still gives an equivalent rotation.
    const Vec3 locked = toEuler(fromEuler(90, 30, 20));
    expectNear(fromEuler(locked) * Vec3(1, 2, 3), fromEuler(90, 30, 20) * Vec3(1, 2, 3), 1e-3f);
}

// Any float from its bits, so that random cases reach every exponent, the signed zeros, the
// subnormals, the infinities and the NaNs.
float floatOfBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(Math, AYawTurnGivesFromEulersBits) {
    // Pieces that keep their pitch and roll build their rotation from a YawTurn in place of fromEuler;
    // the simulation reads those rotations, so they must agree to the bit, signed zeros included.
    // Without pitch and with a roll about z, `at` has a short form of its own, and the tilts without
    // pitch test it: rolls whose turn has exact zeros (0, 180, 360) or a tiny part, and the track
    // pieces' 270.
    const float tilts[][2] = {{0.0f, 270.0f},   {0.0f, 0.0f},     {-0.0f, 90.0f}, {12.5f, -33.0f},
                              {180.0f, 359.9f}, {0.0f, 180.0f},   {0.0f, 360.0f}, {0.0f, -0.0f},
                              {0.0f, 1e-30f},   {-0.0f, -270.0f}, {0.0f, 720.0f}, {1e-30f, 270.0f},
                              {0.0f, 1e-6f},    {0.0f, 45.0f}};
    const float edges[] = {
        0.0f,    -0.0f,    180.0f,  -180.0f,   360.0f,     720.0f,
        -720.0f, 1e-38f,   -1e-38f, 1e-45f,    -1e-45f,    1e-30f,
        3.4e38f, -3.4e38f, 1e30f,   kInfinity, -kInfinity, std::numeric_limits<float>::quiet_NaN(),
        90.0f,   270.0f};
    std::mt19937 random(7);
    for (const auto& tilt : tilts) {
        const YawTurn turn(tilt[0], tilt[1]);
        auto check = [&](float yaw) {
            const Quat expected = fromEuler(tilt[0], yaw, tilt[1]);
            const Quat got = turn.at(yaw);
            return identicalBits(got, expected);
        };
        for (int i = -2000; i <= 2000; ++i)
            for (const float yaw : {i * 0.37f, i * 0.0001f, -i * 0.37f})
                ASSERT_TRUE(check(yaw)) << "pitch " << tilt[0] << " roll " << tilt[1] << " yaw " << yaw;
        for (const float yaw : edges)
            ASSERT_TRUE(check(yaw)) << "pitch " << tilt[0] << " roll " << tilt[1] << " yaw " << yaw;
        std::uniform_real_distribution<float> degrees(-1000.0f, 1000.0f);
        for (int i = 0; i < 20000; ++i) {
            const float yaw = i % 2 ? degrees(random) : floatOfBits(static_cast<uint32_t>(random()));
            ASSERT_TRUE(check(yaw)) << "pitch " << tilt[0] << " roll " << tilt[1] << " yaw " << yaw;
        }
    }
    EXPECT_FALSE(identicalBits(0.0f, -0.0f));
}

TEST(Math, TheYawAloneIsToEulersY) {
    // What reads only its spin takes it without the other two angles; the simulation reads it.
    std::vector<Quat> cases = {identityQuat(),          Quat(0, 0, 0, 0),       Quat(-0.0f, 0, -0.0f, 0),
                               fromEuler(90, 30, 20),   fromEuler(-90, 30, 20), fromEuler(89.99f, 10, 0),
                               fromEuler(0, 180, 270),  Quat(2, 0, 0, 0),       Quat(1e-30f, 0, 1e-30f, 0),
                               Quat(kInfinity, 0, 1, 0)};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), degrees(-720.0f, 720.0f);
    for (int i = 0; i < 20000; ++i) {
        cases.push_back(Quat(unit(random), unit(random), unit(random), unit(random)));
        cases.push_back(fromEuler(degrees(random), degrees(random), degrees(random)));
        // Near the gimbal lock, on both sides of toEuler's branch.
        cases.push_back(fromEuler(90.0f + unit(random) * 0.1f, degrees(random), degrees(random)));
        cases.push_back(
            Quat(floatOfBits(static_cast<uint32_t>(random())), floatOfBits(static_cast<uint32_t>(random())),
                 floatOfBits(static_cast<uint32_t>(random())), floatOfBits(static_cast<uint32_t>(random()))));
    }
    for (const Quat& q : cases) {
        const float expected = toEuler(q).y, got = toEulerYaw(q);
        ASSERT_TRUE(identicalBits(got, expected)) << q.w << " " << q.x << " " << q.y << " " << q.z;
    }
}

TEST(Math, AngleWrapsGiveFmodsBits) {
    // The angle wraps skip the library's fmod below a full turn; the result must be its very bits.
    std::vector<float> cases = {0.0f,
                                -0.0f,
                                359.99997f,
                                -359.99997f,
                                360.0f,
                                -360.0f,
                                180.0f,
                                -180.0f,
                                1e-45f,
                                -1e-45f,
                                1e-38f,
                                720.0f,
                                -1080.5f,
                                3.4e38f,
                                kInfinity,
                                -kInfinity,
                                std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> degrees(-1000.0f, 1000.0f);
    for (int i = 0; i < 100000; ++i) {
        cases.push_back(degrees(random));
        cases.push_back(floatOfBits(static_cast<uint32_t>(random())));
    }
    for (const float x : cases) {
        const float expected = std::fmod(x, 360.0f), got = mod360(x);
        ASSERT_TRUE(identicalBits(got, expected)) << x;
    }
}

TEST(Math, SharedHelpers) {
    EXPECT_EQ(sign(0.0f), 1.0f);
    EXPECT_EQ(sign(-0.5f), -1.0f);
    EXPECT_EQ(moveTowards(0.0f, 1.0f, 0.25f), 0.25f);
    EXPECT_EQ(moveTowards(0.9f, 1.0f, 0.25f), 1.0f);
    EXPECT_EQ(moveTowards(0.0f, -1.0f, 2.0f), -1.0f);
    EXPECT_EQ(lerp(0.0f, 10.0f, 1.5f), 10.0f);
    EXPECT_EQ(lerp(0.0f, 10.0f, -1.0f), 0.0f);
    struct { float a, b, expected; } deltas[] = {
        {0, 180, 180}, {180, 0, 180}, {350, 10, 20}, {10, 350, -20}, {0, 540, 180}, {0, -180, 180}, {90, 90, 0}};
    for (const auto& d : deltas) EXPECT_FLOAT_EQ(deltaAngle(d.a, d.b), d.expected) << d.a << " -> " << d.b;
    EXPECT_FLOAT_EQ(angleBetween(vec3::forward, vec3::right), 90.0f);
    EXPECT_EQ(angleBetween(vec3::zero, vec3::right), 0.0f);
    EXPECT_FLOAT_EQ(signedAngle(vec3::forward, vec3::right, vec3::up), 90.0f);
    EXPECT_EQ(wrap360(-0.0f), 0.0f);
    EXPECT_FALSE(std::signbit(wrap360(-0.0f)));
    EXPECT_FLOAT_EQ(wrap360(-90.0f), 270.0f);
}

} // namespace
