/*
 * Drives particle effects and a trail through simulated time and checks what is alive at chosen
 * moments. Settings are written to the component before the first frame, then frames or seconds
 * are stepped and the state is read back. An effect passes from emitting, to playing with its last
 * particles, to stopped, and the step lengths are picked to land on either side of those changes.
 */
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"

#include "support/HeadlessFixture.h"

namespace {

class ParticleSystemTest : public testing_support::HeadlessFixture {
protected:
    platform::ParticleSystem& make(float duration, bool looping, float lifetime, float rate, int burst = 0) {
        auto& o = scene().createObject("Fx");
        auto* ps = o.addComponent<platform::ParticleSystem>();
        ps->Duration = duration;
        ps->Looping = looping;
        ps->Start_Lifetime = lifetime;
        ps->Emission_Rate = rate;
        ps->Burst_Count = burst;
        return *ps;
    }
};

// A one-shot effect is playing until its last particle dies: duration plus one lifetime.
TEST_F(ParticleSystemTest, OneShotStopsAfterDurationAndLifetime) {
    // Ends at 1.0 + 0.5 = 1.5 seconds. With the first frame counted, the steps below reach about
    // 1.02, 1.47 and 1.57.
    auto& ps = make(1.0f, false, 0.5f, 20.0f, 5);
    EXPECT_TRUE(ps.isPlaying());
    frames(1);
    EXPECT_GE(ps.particles().size(), 5u) << "the burst comes at the start";
    step(1.0);
    EXPECT_FALSE(ps.isEmitting());
    EXPECT_FALSE(ps.isStopped()) << "particles still live";
    step(0.45);
    EXPECT_FALSE(ps.isStopped());
    step(0.1);
    EXPECT_TRUE(ps.isStopped());
    EXPECT_TRUE(ps.particles().empty());
}

TEST_F(ParticleSystemTest, EmissionRateAndLoopingCycles) {
    // The lifetime of 10 outlasts the 2 seconds run, so nothing dies and the live count equals the
    // number emitted.
    auto& ps = make(0.5f, true, 10.0f, 30.0f, 2);
    step(2.0);
    // Four cycles of 15 particles and a burst of 2 each.
    EXPECT_NEAR(static_cast<int>(ps.particles().size()), 4 * (15 + 2), 2);
    EXPECT_TRUE(ps.isEmitting());
}

TEST_F(ParticleSystemTest, StopRestartAndClear) {
    auto& ps = make(5.0f, true, 1.0f, 10.0f);
    step(0.5);
    ps.stop();
    EXPECT_FALSE(ps.isEmitting());
    EXPECT_TRUE(ps.isPlaying());
    // Slightly over the lifetime of 1 second, so even a particle born just before stop() has died.
    step(1.05);
    EXPECT_TRUE(ps.isStopped());
    ps.restart();
    EXPECT_TRUE(ps.isPlaying());
    step(0.5);
    EXPECT_FALSE(ps.particles().empty());
    // Passing true removes the live particles as well, so the effect is stopped at once with no
    // further step.
    ps.stop(true);
    EXPECT_TRUE(ps.isStopped());
}

TEST_F(ParticleSystemTest, TimeScaleZeroFreezesParticles) {
    auto& ps = make(1.0f, false, 0.5f, 20.0f);
    step(0.25);
    const size_t n = ps.particles().size();
    engine.setTimeScale(0.0f);
    // Longer than the 1.5 seconds the effect would last, so it would have ended if time were still
    // running.
    step(2.0);
    EXPECT_EQ(ps.particles().size(), n);
    EXPECT_FALSE(ps.isStopped());
}

TEST_F(ParticleSystemTest, SameRunSameParticles) {
    auto run = [] {
        // Each run gets a fresh engine, so equal velocities cannot come from shared state. They
        // are compared exactly, without tolerance.
        platform::Engine e(options());
        auto& o = e.newEmptyScene("Again").createObject("Fx");
        auto* ps = o.addComponent<platform::ParticleSystem>();
        for (int i = 0; i < 30; ++i) e.frame(1.0 / 60.0);
        return ps->particles().back().velocity;
    };
    EXPECT_EQ(run(), run());
}

TEST_F(ParticleSystemTest, TrailForgetsOldPoints) {
    auto& o = scene().createObject("Shell");
    auto* trail = o.addComponent<platform::TrailRenderer>();
    trail->Time = 0.25f;
    // The object moves 1 unit a frame, far above this distance, so spacing drops no points and age
    // alone limits the trail.
    trail->Min_Vertex_Distance = 0.01f;
    for (int i = 0; i < 60; ++i) {
        o.transform().setPosition({0, 0, static_cast<float>(i)});
        frames(1);
    }
    // Points of the last quarter second only: 15 frames at 60 frames a second, and the newest.
    EXPECT_NEAR(static_cast<int>(trail->points().size()), 16, 1);
    EXPECT_FLOAT_EQ(trail->points().back().position.z, 59.0f);
    // No new points are added from here, and 0.3 seconds exceeds the 0.25 a point is kept.
    trail->Emitting = false;
    step(0.3);
    EXPECT_TRUE(trail->points().empty());
}

} // namespace
