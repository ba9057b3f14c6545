// Tank sound: the engine's pitch and volume from the reference wheels' rim speed, where the
// references come from, the landing thump's table, and the motor whines of the current tank.

#include "mobility/MobilityTestSupport.h"

#include "gunnery/Turret_Horizontal_CS.h"
#include "scenario/Sound_Control_CS.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Rigidbody.h"

#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

// Drives the sound component headless and reads the pitch, volume and play state it leaves on the
// AudioSource beside it. Engine and impact tests build a floating body through rig(), set wheel
// spin or body velocity directly, then step frames so the component can sample the motion. Because
// the smoothed rate moves by a fixed amount per step, the number of frames run matters as much as
// the input. Tank and current IDs must both be broadcast before the motor test expects any sound.
// Removal tests step one more frame before looking for the component.
constexpr double kStep = 0.02;

class SoundControl : public testing_support::MobilityFixture {
protected:
    /// A floating body with two free wheels of radius 0.35 m named `left` and `right`, an engine
    /// sound below it and the impact sound on it.
    void rig(const std::string& left = "SprocketWheel_L", const std::string& right = "SprocketWheel_R",
             bool driven = true) {
        // Gravity and angular drag are off so that a spin set once holds for the whole case. The
        // limit of 100 rad/s leaves room for the fastest rim used: 12 / 0.35 is about 34 rad/s.
        auto wheel = [&](const std::string& name, float x) {
            return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) + R"(, 0, 0], "components": [
                {"type": "Rigidbody", "Mass": 30, "Use_Gravity": false, "Angular_Drag": 0, "Max_Angular_Velocity": 100},
                {"type": "SphereCollider", "Radius": 0.35},
                {"type": "Drive_Wheel_CS", "Drive_Flag": )" + (driven ? "true" : "false") + "}]}";
        };
        // The engine's component gives no Type, so these tests rely on the default being the
        // engine sound; the body's own component is Type 1, the impact. The wheels sit 6 m apart
        // and cannot touch.
        build(R"({"name": "MainBody", "position": [0, 5, 0], "components": [
                   {"type": "Rigidbody", "Mass": 1000, "Use_Gravity": false},
                   {"type": "AudioSource", "Clip": "sounds/impact.wav"}, {"type": "Sound_Control_CS", "Type": 1}],
                  "children": [)" + wheel(left, -3) + "," + wheel(right, 3) + R"(,
                   {"name": "Engine", "components": [
                     {"type": "AudioSource", "Clip": "sounds/engine_loop.wav"}, {"type": "Sound_Control_CS"}]}]})");
        // Equal IDs make this tank the current one.
        scene().broadcastMessage(*scene().find("MainBody"), "Set_Tank_ID", MessageArg(1));
        scene().broadcastMessage(*scene().find("MainBody"), "Receive_Current_ID", MessageArg(1));
    }
    AudioSource& source(const char* path) { return get<AudioSource>(path); }
    /// Spins a wheel about its axle so that its rim runs at `rim` m/s.
    void spin(const char* wheel, float rim) {
        // Angular speed is rim speed over radius, so 7 m/s gives 20 rad/s. The 0.35 must match the
        // collider radius in rig().
        get<Rigidbody>((std::string("MainBody/") + wheel).c_str()).setAngularVelocity(Vec3(rim / 0.35f, 0, 0));
    }
};

TEST_F(SoundControl, EngineFollowsTheRimSpeedOfTheReferenceWheels) {
    struct Case { const char* name; float left, right; int steps; float pitch, volume; };
    // The target is the mean rim speed over 7 m/s, capped at 1; pitch runs from 1 to 2 and volume
    // from 0.1 to 0.3. With 7 and 0 the mean is 3.5, the rate 0.5, so pitch 1.5 and volume 0.2,
    // reached after 25 of the 30 steps.
    const Case cases[] = {
        {"at rest", 0, 0, 5, 1.0f, 0.1f},
        {"both at full speed, 50 steps on", 7, 7, 50, 2.0f, 0.3f},
        {"faster than full speed is full", 12, 9, 60, 2.0f, 0.3f},
        {"one track stopped, a pivot turn", 7, 0, 30, 1.5f, 0.2f},
    };
    for (const Case& c : cases) {
        rig();
        spin("SprocketWheel_L", c.left);
        spin("SprocketWheel_R", c.right);
        frames(c.steps, kStep);
        EXPECT_NEAR(source("MainBody/Engine").Pitch, c.pitch, 1e-3f) << c.name;
        EXPECT_NEAR(source("MainBody/Engine").Volume, c.volume, 1e-3f) << c.name;
        EXPECT_TRUE(source("MainBody/Engine").isPlaying()) << c.name;
        EXPECT_TRUE(source("MainBody/Engine").Loop) << c.name;
    }
    rig();
    spin("SprocketWheel_L", 7);
    spin("SprocketWheel_R", 7);
    // One step short of full: 49 x 0.02 = 0.98, a pitch of 1.98.
    frames(49, kStep);
    EXPECT_LT(source("MainBody/Engine").Pitch, 1.99f) << "the rate climbs 0.02 a step";
}

TEST_F(SoundControl, DrivenSteeredWheelsStandInForMissingSprockets) {
    rig("SteeredWheel_L", "SteeredWheel_R");
    auto& engineSound = get<Sound_Control_CS>("MainBody/Engine");
    EXPECT_TRUE(engineSound.hasReferencesForTests(true));
    EXPECT_TRUE(engineSound.hasReferencesForTests(false));
    // The same names without the drive flag do not count as references, so the search fails as
    // soon as the scene is built.
    rig("SteeredWheel_L", "SteeredWheel_R", false);
    EXPECT_TRUE(logs.contains(LogLevel::Error, "Reference Wheels for the engine sound can not be found."));
    frames(1, kStep);
    EXPECT_EQ(scene().find("MainBody/Engine")->getComponent<Sound_Control_CS>(), nullptr);
}

TEST_F(SoundControl, WithoutASoundSourceTheComponentRemovesItself) {
    build(R"({"name": "Body", "components": [{"type": "Sound_Control_CS", "Type": 2}]})");
    EXPECT_TRUE(logs.contains(LogLevel::Error, "AudioSource cannot be found in Body"));
    frames(1, kStep);
    EXPECT_EQ(scene().find("Body")->getComponent<Sound_Control_CS>(), nullptr);
}

TEST_F(SoundControl, ImpactSoundsByTheChangeOfVerticalSpeed) {
    struct Case { float change; bool plays; float pitch, volume; };
    // A change of exactly 0.25 stays silent, so the threshold is exclusive. From 0.5 up, pitch and
    // volume stay at their ceiling; 0.375 lies halfway between the two.
    const Case cases[] = {{0.375f, true, 0.825f, 0.4f}, {0.25f, false, 0, 0}, {0.2f, false, 0, 0},
                          {0.5f, true, 1.0f, 0.5f}, {3.0f, true, 1.0f, 0.5f}};
    for (const Case& c : cases) {
        rig();
        // These frames give the component a vertical speed of zero to compare with. Without
        // gravity, the velocity set next is the whole change.
        frames(2, kStep);
        get<Rigidbody>("MainBody").setVelocity(Vec3(0, -c.change, 0));
        frames(1, kStep);
        AudioSource& s = source("MainBody");
        EXPECT_EQ(s.isPlaying(), c.plays) << c.change;
        if (!c.plays) continue;
        EXPECT_NEAR(s.Pitch, c.pitch, 1e-4f) << c.change;
        EXPECT_NEAR(s.Volume, c.volume, 1e-4f) << c.change;
        EXPECT_FALSE(s.Loop);
    }
}

TEST_F(SoundControl, TurretMotorRisesOnTheCurrentTankAndHoldsAfterASwitch) {
    build(R"({"name": "Turret", "components": [{"type": "Turret_Horizontal_CS"},
               {"type": "AudioSource", "Clip": "sounds/motor_whine.wav"}, {"type": "Sound_Control_CS", "Type": 2}]})");
    auto& turret = get<Turret_Horizontal_CS>("Turret");
    // Disabled so that the turret's own update cannot overwrite the Current_Rate set by hand
    // below.
    turret.setEnabled(false);
    scene().broadcastMessage(*scene().find("Turret"), "Set_Tank_ID", MessageArg(1));
    scene().broadcastMessage(*scene().find("Turret"), "Receive_Current_ID", MessageArg(1));
    // A negative rate must raise the volume too: the sound follows its size, not its direction.
    turret.Current_Rate = -1.0f;
    frames(24, kStep);
    EXPECT_NEAR(source("Turret").Volume, 0.48f, 1e-3f);
    frames(1, kStep);
    EXPECT_NEAR(source("Turret").Volume, 0.5f, 1e-4f) << "0.5 after 25 steps";
    scene().broadcastMessage(*scene().find("Turret"), "Receive_Current_ID", MessageArg(2));
    // A component still listening would begin to follow this zero within the ten frames; the
    // unchanged 0.5 shows that it has stopped.
    turret.Current_Rate = 0.0f;
    frames(10, kStep);
    EXPECT_NEAR(source("Turret").Volume, 0.5f, 1e-4f) << "another tank is current";
}

TEST_F(SoundControl, ABrokenBodyStopsEverySoundButTheImpact) {
    rig();
    scene().broadcastMessage(*scene().find("MainBody"), "MainBodyBroken_Linkage");
    // The component is looked up only after a frame has let the removal take effect.
    frames(1, kStep);
    EXPECT_EQ(scene().find("MainBody/Engine")->getComponent<Sound_Control_CS>(), nullptr);
    EXPECT_FALSE(source("MainBody/Engine").isPlaying());
    EXPECT_NE(scene().find("MainBody")->getComponent<Sound_Control_CS>(), nullptr);
}

} // namespace
