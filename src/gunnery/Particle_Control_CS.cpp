/*
 * Runs three kinds of timed effect objects. The one-shot effect fetches its parts in awake, starts
 * its flash and delayed sound in start, and then checks in each update whether it is finished. The
 * delete timer only schedules its removal. The flare loops through a flag: update starts
 * Light_Control when isPrepared is set, and the routine sets it again at its end.
 */
#include "gunnery/Particle_Control_CS.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/ParticleSystem.h"

namespace Morvane::Drokka {

using namespace platform;

namespace {
constexpr float kSpeedOfSound = 340.29f; // [Units: m/s]
}

void Particle_Control_CS::describe(TypeInfo<Particle_Control_CS>& t) {
    t.handler("Set_Delete_Count", &Particle_Control_CS::Set_Delete_Count);
    t.routine("Flash", &Particle_Control_CS::Flash);
}

void Particle_Control_CS::awake() {
    thisTransform = &transform();
    thisParticleSystem.reset(gameObject().getComponent<ParticleSystem>());
    thisLight.reset(gameObject().getComponent<Light>());
    audioSource.reset(gameObject().getComponent<AudioSource>());
    // The sound waits for its distance delay.
    if (AudioSource* a = audioSource.get()) a->Play_On_Awake = false;
}

void Particle_Control_CS::start() {
    if (thisLight) startRoutine(Flash());
    AudioSource* a = audioSource.get();
    const Camera* camera = Camera::main(scene());
    // Without a camera there is no distance to work with, so the sound is not started.
    if (!a || !camera) return;
    const float d = glm::length(thisTransform->position() - camera->transform().position());
    // Distant blasts sound lower.
    a->setPitch(lerp(1.0f, 0.1f, d / a->Max_Distance));
    // At normal time scale a blast 680.58 m away is heard after 2 s.
    a->playDelayed(d / kSpeedOfSound * time().timeScale);
}

Routine Particle_Control_CS::Flash() {
    if (Light* l = thisLight.get()) l->setEnabled(true);
    co_await waitSeconds(0.08);
    // The light is fetched and checked again after the wait rather than held as a pointer across
    // it.
    if (Light* l = thisLight.get()) l->setEnabled(false);
}

void Particle_Control_CS::update() {
    // An effect without particles counts as finished with them.
    const ParticleSystem* p = thisParticleSystem.get();
    const AudioSource* a = audioSource.get();
    // A missing sound counts as finished too, so an object with neither part goes at its first
    // update.
    if ((!p || p->isStopped()) && (!a || !a->isPlaying())) scene().remove(gameObject());
}

// Sets an upper limit on the lifetime; update can still remove the object sooner.
void Particle_Control_CS::Set_Delete_Count(float count) { scene().remove(gameObject(), count); }

void Delete_Timer_CS::describe(TypeInfo<Delete_Timer_CS>& t) {
    t.field("Count", &Delete_Timer_CS::Count, "From the first frame to the removal. [Units: s]");
}

void Delete_Timer_CS::start() { scene().remove(gameObject(), Count); }

void Flare_Control_CS::describe(TypeInfo<Flare_Control_CS>& t) {
    t.field("Min_Interval", &Flare_Control_CS::Min_Interval, "Shortest pause between flares. [Units: s]");
    t.field("Max_Interval", &Flare_Control_CS::Max_Interval, "Longest pause between flares. [Units: s]");
    t.routine("Light_Control", &Flare_Control_CS::Light_Control);
}

void Flare_Control_CS::start() {
    thisParticleSystem.reset(gameObject().getComponent<ParticleSystem>());
    thisLight.reset(gameObject().getComponent<Light>());
    if (!thisParticleSystem || !thisLight) {
        // Without both there is nothing to control; the rest of this frame must not start a cycle.
        setEnabled(false);
        scene().remove(*this);
        return;
    }
    lifeTime = thisParticleSystem->Start_Lifetime;
    // Must be read before the next line darkens the light, or the peak of every cycle would be 0.
    targetIntensity = thisLight->Intensity;
    thisLight->Intensity = 0.0f;
}

void Flare_Control_CS::update() {
    if (!isPrepared) return;
    // Cleared before the routine starts, so that later frames do not start a second cycle beside
    // the running one.
    isPrepared = false;
    startRoutine(Light_Control());
}

Routine Flare_Control_CS::Light_Control() {
    co_await waitSeconds(engine().random().range(Min_Interval, Max_Interval));
    if (ParticleSystem* p = thisParticleSystem.get()) p->restart();
    currentIntensity = 0.0f;
    while (currentIntensity < targetIntensity) {
        // The step scales with the peak, so the rise takes half a second at any brightness: a peak
        // of 3 at 0.02 s per frame climbs 0.12 a frame, in 25 frames. moveTowards stops exactly on
        // the goal, which ends the loop.
        currentIntensity = moveTowards(currentIntensity, targetIntensity, targetIntensity * time().deltaTime * 2.0f);
        if (Light* l = thisLight.get()) l->Intensity = currentIntensity;
        co_await nextFrame();
    }
    while (currentIntensity > 0.0f) {
        // With a peak of 3, a lifetime of 2 s and frames of 0.02 s the light loses 0.03 a frame
        // and is dark after 100.
        currentIntensity = moveTowards(currentIntensity, 0.0f, targetIntensity / lifeTime * time().deltaTime);
        if (Light* l = thisLight.get()) l->Intensity = currentIntensity;
        co_await nextFrame();
    }
    isPrepared = true;
}

TANKS_REGISTER_COMPONENT(Particle_Control_CS)
TANKS_REGISTER_COMPONENT(Delete_Timer_CS)
TANKS_REGISTER_COMPONENT(Flare_Control_CS)

} // namespace Morvane::Drokka
