#pragma once
// Particles drawn as camera-facing billboards. The simulation runs in game time in update(), with and
// without a window, so effects end at the same moment in headless runs. Particles live in world space:
// a moving emitter leaves them behind.
//
// A system plays from when it wakes (Play_On_Awake) for Duration seconds, emitting Emission_Rate
// particles a second plus Burst_Count at the start of each cycle; looping systems start the next cycle
// at once. It is playing while it emits or any particle lives, and stopped otherwise.

#include "platform/core/Random.h"
#include "platform/render/Renderer.h"

#include <string>
#include <vector>

namespace platform {

struct Particle {
    Vec3 position;
    Vec3 velocity;
    float age = 0.0f;
    float lifetime = 1.0f;
    float size = 1.0f;
};

class ParticleSystem : public Renderer {
public:
    float Duration = 5.0f;            ///< Length of one emission cycle. [Limits: > 0] [Units: s]
    bool Looping = true;              ///< Start a new cycle when one ends.
    bool Play_On_Awake = true;        ///< Start playing when the component wakes.
    float Start_Lifetime = 5.0f;      ///< Lifetime of each particle. [Limits: > 0] [Units: s]
    float Start_Speed = 5.0f;         ///< Speed at emission, along the cone. [Units: m/s]
    float Start_Size = 1.0f;          ///< Billboard size at emission. [Units: m]
    float End_Size = 1.0f;            ///< Size at the end of life, as a factor of Start_Size.
    Color Start_Color{1, 1, 1, 1};    ///< Colour at emission.
    float End_Alpha = 0.0f;           ///< Opacity at the end of life, as a factor of Start_Color's. [Limits: 0..1]
    float Emission_Rate = 10.0f;      ///< Particles emitted a second while playing. [Limits: >= 0] [Units: 1/s]
    int Burst_Count = 0;              ///< Particles emitted at once at the start of each cycle. [Limits: >= 0]
    int Max_Particles = 1000;         ///< Emission waits while this many live. [Limits: >= 0]
    float Cone_Angle = 25.0f;         ///< Half angle of the emission cone around the forward axis. [Units: degrees]
    float Gravity_Modifier = 0.0f;    ///< Multiple of gravity (9.81 m/s² down) on each particle.
    bool Additive = false;            ///< Add light instead of blending (flames, flashes).
    std::string Texture;              ///< Resource path of the sprite; empty: a soft round spot.

    static void describe(TypeInfo<ParticleSystem>& t);

    void play();
    /// Stops emitting; living particles run their course (or vanish at once with `clear`).
    void stop(bool clear = false);
    /// Removes every particle.
    void clear();
    /// clear() then play().
    void restart();
    bool isEmitting() const { return emitting_; }
    bool isPlaying() const { return emitting_ || !particles_.empty(); }
    bool isStopped() const { return !isPlaying(); }
    /// Seconds into the current cycle.
    float cycleTime() const { return cycleTime_; }
    const PooledVector<Particle>& particles() const { return particles_; }
    /// Advances the simulation by dt game seconds (update() does this each frame).
    void simulate(float dt);

    bool worldBounds(Vec3& boundsMin, Vec3& boundsMax) const override;

private:
    void awake() override;
    void update() override;
    void emit(int count);

    PooledVector<Particle> particles_; // an effect's list lives as long as its short life
    Random random_;
    float cycleTime_ = 0.0f;
    float emitDebt_ = 0.0f;
    bool emitting_ = false;
    bool burstDone_ = false;
};

} // namespace platform
