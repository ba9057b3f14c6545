// Effect lifetimes: one-shot effects go when particles and sound are done, the sound waits for its
// distance at the speed of sound, troubles end their smoke, timers and flares.

#include "support/HeadlessFixture.h"

#include "gunnery/Particle_Control_CS.h"
#include "platform/audio/AudioSource.h"
#include "platform/content/ContentLibrary.h"
#include "platform/render/Light.h"
#include "platform/render/ParticleSystem.h"

#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

// Spawns effect templates into a small scene and steps simulated time to see when the object, its
// light, its sound or its particles end. A test calls cameraAt first, since that loads the scene
// spawn puts the effect into, then it sets any fields before running the first frame. Tests that
// expect a removal hold the object in a Ref and read a null Ref as proof that it is gone. The
// flare tests reuse the same helpers through a derived fixture that shortens the cycle to known
// times.
class EffectLifetime : public testing_support::HeadlessFixture {
protected:
    /// A scene with the main camera at the origin.
    void cameraAt(const Vec3& p) {
        std::string s = R"({"objects": [{"name": "Cam", "tag": "MainCamera", "position": [)" + std::to_string(p.x) + "," +
                        std::to_string(p.y) + "," + std::to_string(p.z) + R"(], "components": [{"type": "Camera"}]}]})";
        // A fatal assertion returns from this helper only, so after a failed load the calling test
        // still runs on with the failure recorded.
        ASSERT_TRUE(loadSceneText(s));
    }
    GameObject* spawn(const std::string& path, const Vec3& at = Vec3(0.0f)) {
        return engine.content().instantiate(scene(), path, at, identityQuat());
    }
};

TEST_F(EffectLifetime, EveryEffectTemplateLoadsAndOneShotsCleanUpAfterThemselves) {
    cameraAt(Vec3(0, 0, -20));
    // oneShot means the object must have removed itself within the six seconds; the others must
    // still be there.
    struct Case { const char* path; bool oneShot; };
    const Case cases[] = {
        {"templates/effects/Muzzle_Fire", true}, {"templates/effects/Impact", true},
        {"templates/effects/Ricochet", true},    {"templates/effects/Explosion", true},
        {"templates/effects/Trouble_Smoke", false}, {"templates/effects/Turret_Fire", false},
        {"templates/effects/Flare", false},
    };
    for (const Case& c : cases) {
        // The Ref becomes null when the object is destroyed; a plain pointer could not be tested
        // after that.
        Ref<GameObject> effect(spawn(c.path));
        ASSERT_TRUE(effect.get()) << c.path;
        step(6.0, 0.05);
        EXPECT_EQ(effect.get() == nullptr, c.oneShot) << c.path;
        // The lasting effects do not end in this time, so they are removed by hand before the next
        // template is spawned.
        if (effect.get()) scene().remove(*effect.get());
        frames(1);
    }
    // One check after the loop covers the loading, the running and the removal of all the
    // templates in the table.
    EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

TEST_F(EffectLifetime, SoundWaitsForItsDistanceAndDropsInPitch) {
    // 680.58 m at 340.29 m/s is 2 s; the pitch falls from 1 towards 0.1 over the sound's 1000 m.
    struct Case { float timeScale; float distance; bool playingAt1_9s; };
    // At 1.9 s the first sound is still 0.1 s short of its 2 s delay. With a time scale of 0 there
    // is no wait in spite of the distance, and at distance 0 there is nothing to wait for.
    const Case cases[] = {{1.0f, 680.58f, false}, {0.0f, 680.58f, true}, {1.0f, 0.0f, true}};
    for (const Case& c : cases) {
        cameraAt(Vec3(0, 0, c.distance));
        // Set before the spawn, so that the effect already runs its first frame under this time
        // scale.
        engine.time().timeScale = c.timeScale;
        GameObject* effect = spawn("templates/effects/Explosion");
        auto* sound = effect->getComponent<AudioSource>();
        frames(1);
        // At 680.58 m this is 1 - 0.9 * 0.68058, about 0.387; at 0 m the pitch stays 1.
        EXPECT_NEAR(sound->Pitch, 1.0f - 0.9f * c.distance / 1000.0f, 1e-4f) << "distance " << c.distance;
        step(1.9, 0.1);
        EXPECT_EQ(sound->playTime() > 0.0f, c.playingAt1_9s) << "time scale " << c.timeScale << " distance " << c.distance;
        if (c.playingAt1_9s) continue;
        // Reached only by the delayed case: 1.9 s and 0.3 s make 2.2 s, just past the delay.
        step(0.3, 0.1);
        EXPECT_GT(sound->playTime(), 0.0f) << "the sound starts 2 s late";
    }
}

TEST_F(EffectLifetime, LightFlashesOnceForEightyMilliseconds) {
    cameraAt(Vec3(0.0f));
    GameObject* effect = spawn("templates/effects/Muzzle_Fire");
    Light* light = effect->getComponent<Light>();
    frames(1, 0.02);
    EXPECT_TRUE(light->enabled());
    // Six frames of 0.02 s make 0.12 s, well past the 80 ms, while the check above falls at 0.02
    // s.
    frames(5, 0.02);
    EXPECT_FALSE(light->enabled());
}

TEST_F(EffectLifetime, TroubleSmokeEndsWithItsDeleteCountWhileItsParticlesStillRun) {
    cameraAt(Vec3(0.0f));
    Ref<GameObject> smoke(spawn("templates/effects/Trouble_Smoke"));
    EXPECT_EQ(scene().sendMessage(*smoke.get(), "Set_Delete_Count", 20.0f, true), 1);
    step(19.9, 0.1);
    ASSERT_TRUE(smoke.get());
    // Shortly before the end the particles still play, so the removal that follows comes from the
    // count and not from particles that have run out.
    EXPECT_TRUE(smoke->getComponent<ParticleSystem>()->isPlaying());
    step(0.2, 0.1);
    EXPECT_FALSE(smoke.get());
}

TEST_F(EffectLifetime, DeleteTimerRemovesItsObjectAfterItsCount) {
    cameraAt(Vec3(0.0f));
    Ref<GameObject> fire(spawn("templates/effects/Turret_Fire"));
    // The test sets no count here, so the 60 s come with the template; the two checks bracket it
    // at 59.9 s and 60.1 s.
    step(59.9, 0.1);
    EXPECT_TRUE(fire.get());
    step(0.2, 0.1);
    EXPECT_FALSE(fire.get());
}

class FlareCycle : public EffectLifetime {
protected:
    // Makes the cycle predictable before its first frame: equal interval bounds leave no random
    // pause, and the particle lifetime of 1 s sets the length of the fade. The returned reference
    // is good only while the flare lives.
    Flare_Control_CS& flare(float intensity) {
        cameraAt(Vec3(0.0f));
        GameObject* f = spawn("templates/effects/Flare");
        auto* control = f->getComponent<Flare_Control_CS>();
        control->Min_Interval = control->Max_Interval = 1.0f;
        f->getComponent<Light>()->Intensity = intensity;
        f->getComponent<ParticleSystem>()->Start_Lifetime = 1.0f;
        return *control;
    }
};

TEST_F(FlareCycle, RisesInHalfASecondAndFadesOverOneParticleLifetime) {
    Flare_Control_CS& f = flare(2.0f);
    Light* light = f.gameObject().getComponent<Light>();
    ParticleSystem* particles = f.gameObject().getComponent<ParticleSystem>();
    // (time, intensity): 1 s pause, 0.5 s up to 2, 1 s down to 0, then the next pause.
    struct Sample { double t; float intensity; };
    // 1.25 s is halfway up the rise and 2.0 s halfway down the fade, so both expect half of the
    // peak of 2.
    const Sample samples[] = {{0.5, 0.0f}, {1.25, 1.0f}, {1.5, 2.0f}, {2.0, 1.0f}, {2.5, 0.0f}, {3.0, 0.0f}};
    double now = 0.0;
    for (const Sample& s : samples) {
        step(s.t - now, 0.01);
        now = s.t;
        // The rise gains 4 a second, or 0.04 in a step of 0.01 s, so the tolerance allows for one
        // frame of lateness.
        EXPECT_NEAR(light->Intensity, s.intensity, 0.05f) << "at " << s.t << " s";
        if (s.t == 1.25) {
            EXPECT_TRUE(particles->isPlaying()) << "the particles restart with the cycle";
        }
    }
    // The next cycle starts a frame after the last one ended, so it runs a few frames later.
    step(0.75, 0.01);
    // At 3.75 s an exact cycle would stand at 1.0; asking for 0.5 lets it run up to 0.125 s late.
    EXPECT_GT(light->Intensity, 0.5f);
}

TEST_F(FlareCycle, ZeroIntensitySkipsRiseAndFall) {
    Flare_Control_CS& f = flare(0.0f);
    // Just past the 1 s pause, when a flare with some intensity would be rising.
    step(1.05, 0.01);
    EXPECT_FALSE(f.isPreparedForTests()) << "the next pause has begun at once";
    EXPECT_EQ(f.currentIntensityForTests(), 0.0f);
}

TEST_F(FlareCycle, WithoutALightTheFlareStopsControllingItself) {
    cameraAt(Vec3(0.0f));
    GameObject* f = spawn("templates/effects/Flare");
    // Taken away before the first frame, so the control never runs with a light.
    scene().removeImmediate(*f->getComponent<Light>());
    frames(2);
    EXPECT_FALSE(f->getComponent<Flare_Control_CS>());
}

} // namespace
