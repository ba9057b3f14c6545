#pragma once

#include "platform/core/Component.h"

namespace platform {
class AudioSource;
class Light;
class ParticleSystem;
}

namespace Morvane::Drokka {

/// A one-shot effect (flash, impact, explosion, smoke): it flashes its light once, plays its sound
/// delayed by the distance to the main camera at the speed of sound, and removes its object when both
/// particles and sound have finished, or when told to by `Set_Delete_Count`.
class Particle_Control_CS : public platform::Component {
public:
    static void describe(platform::TypeInfo<Particle_Control_CS>& t);

    void Set_Delete_Count(float count);
    platform::Routine Flash();

private:
    void awake() override;
    void start() override;
    void update() override;

    platform::Transform* thisTransform = nullptr;
    platform::Ref<platform::ParticleSystem> thisParticleSystem;
    platform::Ref<platform::AudioSource> audioSource;
    platform::Ref<platform::Light> thisLight;
};

/// Removes its object a fixed time after its first frame.
class Delete_Timer_CS : public platform::Component {
public:
    float Count = 0.0f; // [Units: s]

    static void describe(platform::TypeInfo<Delete_Timer_CS>& t);

private:
    void start() override;
};

/// A repeating light effect such as a burning flare: after a random pause it restarts its particles,
/// raises its light over half a second and lets it fade over one particle lifetime, again and again.
class Flare_Control_CS : public platform::Component {
public:
    float Min_Interval = 1.0f;  // [Units: s]
    float Max_Interval = 10.0f; // [Units: s]

    static void describe(platform::TypeInfo<Flare_Control_CS>& t);

    platform::Routine Light_Control();

    float currentIntensityForTests() const { return currentIntensity; }
    bool isPreparedForTests() const { return isPrepared; }

private:
    void start() override;
    void update() override;

    platform::Ref<platform::ParticleSystem> thisParticleSystem;
    platform::Ref<platform::Light> thisLight;
    float lifeTime = 0.0f;
    float targetIntensity = 0.0f;
    float currentIntensity = 0.0f;
    bool isPrepared = true;
};

} // namespace Morvane::Drokka
