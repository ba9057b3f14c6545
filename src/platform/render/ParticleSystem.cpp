#include "platform/render/ParticleSystem.h"

#include "platform/core/Time.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

void ParticleSystem::describe(TypeInfo<ParticleSystem>& t) {
    t.field("Duration", &ParticleSystem::Duration, "Length of one emission cycle. [Limits: > 0] [Units: s]");
    t.field("Looping", &ParticleSystem::Looping, "Start a new cycle when one ends.");
    t.field("Play_On_Awake", &ParticleSystem::Play_On_Awake, "Start playing when the component wakes.");
    t.field("Start_Lifetime", &ParticleSystem::Start_Lifetime, "Lifetime of each particle. [Limits: > 0] [Units: s]");
    t.field("Start_Speed", &ParticleSystem::Start_Speed, "Speed at emission. [Units: m/s]");
    t.field("Start_Size", &ParticleSystem::Start_Size, "Billboard size at emission. [Units: m]");
    t.field("End_Size", &ParticleSystem::End_Size, "Size at the end of life, as a factor of Start_Size.");
    t.field("Start_Color", &ParticleSystem::Start_Color, "Colour at emission.");
    t.field("End_Alpha", &ParticleSystem::End_Alpha, "Opacity at the end of life, as a factor. [Limits: 0..1]");
    t.field("Emission_Rate", &ParticleSystem::Emission_Rate, "Particles a second while playing. [Limits: >= 0]");
    t.field("Burst_Count", &ParticleSystem::Burst_Count, "Particles at once at the start of each cycle.");
    t.field("Max_Particles", &ParticleSystem::Max_Particles, "Emission waits while this many live.");
    t.field("Cone_Angle", &ParticleSystem::Cone_Angle, "Half angle of the emission cone. [Units: degrees]");
    t.field("Gravity_Modifier", &ParticleSystem::Gravity_Modifier, "Multiple of gravity on each particle.");
    t.field("Additive", &ParticleSystem::Additive, "Add light instead of blending.");
    t.field("Texture", &ParticleSystem::Texture, "Resource path of the sprite; empty: a soft round spot.");
    describeRenderer(t);
}

namespace {
// The object's path ("Top/Child/Grandchild") folded into an FNV-1a hash a character at a time, as the
// text would be, without making the text.
uint64_t foldPath(const GameObject& o, uint64_t seed) {
    if (const GameObject* parent = o.parent()) seed = (foldPath(*parent, seed) ^ static_cast<unsigned char>('/')) * 1099511628211ull;
    for (char ch : o.name()) seed = (seed ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    return seed;
}
} // namespace

void ParticleSystem::awake() {
    // Each system draws from its own sequence, so that effects do not disturb the game's randomness. The
    // seed comes from where and when the system starts, so that a repeated run repeats the particles.
    uint64_t seed = 1469598103934665603ull ^ static_cast<uint64_t>(time().frameCount);
    const Vec3 p = transform().position();
    seed = foldPath(gameObject(), seed);
    for (float f : {p.x, p.y, p.z}) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        seed = (seed ^ bits) * 1099511628211ull;
    }
    random_.setSeed(seed);
    if (Play_On_Awake) play();
}

void ParticleSystem::play() {
    if (emitting_) return;
    emitting_ = true;
    // Room for as many as can live at once, so that an effect does not grow its list as it plays: the
    // bursts of the cycles a particle outlives and the stream of one lifetime.
    if (particles_.capacity() == 0) {
        const float lifetime = std::max(Start_Lifetime, 1e-3f);
        const float cycles = Looping ? std::ceil(lifetime / std::max(Duration, 1e-3f)) + 1.0f : 1.0f;
        const float stream = std::max(Emission_Rate, 0.0f) * (Looping ? lifetime : std::min(lifetime, std::max(Duration, 1e-3f)));
        const float most = static_cast<float>(std::max(Burst_Count, 0)) * cycles + std::ceil(stream) + 1.0f;
        particles_.reserve(static_cast<size_t>(std::clamp(most, 0.0f, static_cast<float>(std::max(Max_Particles, 0)))));
    }
    cycleTime_ = 0.0f;
    emitDebt_ = 0.0f;
    burstDone_ = false;
}

void ParticleSystem::stop(bool clearParticles) {
    emitting_ = false;
    if (clearParticles) clear();
}

void ParticleSystem::clear() { particles_.clear(); }

void ParticleSystem::restart() {
    clear();
    emitting_ = false;
    play();
}

void ParticleSystem::update() { simulate(time().deltaTime); }

void ParticleSystem::emit(int count) {
    const Transform& t = transform();
    const Vec3 origin = t.position();
    const Quat rot = t.rotation();
    const float maxAngle = std::clamp(Cone_Angle, 0.0f, 180.0f) * kDegToRad;
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < Max_Particles; ++i) {
        // Uniform over the cone's cap of the unit sphere.
        const float cosA = 1.0f - random_.value() * (1.0f - std::cos(maxAngle));
        const float sinA = std::sqrt(std::max(0.0f, 1.0f - cosA * cosA));
        const float phi = random_.value() * 6.2831853f;
        const Vec3 dir(sinA * std::cos(phi), sinA * std::sin(phi), cosA);
        Particle p;
        p.position = origin;
        p.velocity = rot * dir * Start_Speed;
        p.lifetime = std::max(Start_Lifetime, 1e-3f);
        p.size = Start_Size;
        particles_.push_back(p);
    }
}

void ParticleSystem::simulate(float dt) {
    if (dt <= 0.0f) return;
    const Vec3 gravity(0, -9.81f * Gravity_Modifier, 0);
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
    if (!emitting_) return;

    const float duration = std::max(Duration, 1e-3f);
    float remaining = dt;
    while (emitting_ && remaining > 0.0f) {
        if (!burstDone_) {
            emit(Burst_Count);
            burstDone_ = true;
        }
        const float slice = std::min(remaining, duration - cycleTime_);
        emitDebt_ += std::max(Emission_Rate, 0.0f) * slice;
        const int n = static_cast<int>(emitDebt_);
        emitDebt_ -= static_cast<float>(n);
        emit(n);
        cycleTime_ += slice;
        remaining -= slice;
        if (cycleTime_ >= duration - 1e-6f) {
            if (Looping) {
                cycleTime_ = 0.0f;
                burstDone_ = false;
            } else {
                emitting_ = false;
            }
        }
    }
}

bool ParticleSystem::worldBounds(Vec3& lo, Vec3& hi) const {
    // While emitting, the emitter counts too, so that a system that has just started can be seen.
    lo = hi = transform().position();
    if (particles_.empty() && !emitting_) return false;
    float largest = Start_Size * std::max(1.0f, End_Size);
    for (const Particle& p : particles_) {
        lo = glm::min(lo, p.position);
        hi = glm::max(hi, p.position);
    }
    lo -= Vec3(largest * 0.5f);
    hi += Vec3(largest * 0.5f);
    return true;
}

TANKS_REGISTER_COMPONENT(ParticleSystem)

} // namespace platform
