// The body watch of long and many-run checks: bodies that blow up or leave the world are logged once
// and counted; shells, fast by design, are not.

#include "app/BodyWatch.h"

#include "gunnery/Bullet_Control_CS.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "support/HeadlessFixture.h"

#include <nlohmann/json.hpp>

namespace {

using namespace platform;

// Puts bodies of chosen speed and position into a headless engine, steps frames, then compares the
// watch's counts with the error log. The fixture registers the watch before any body exists, so it
// sees each one from its first frame.
class BodyWatchTest : public testing_support::HeadlessFixture {
protected:
    BodyWatchTest() {
        auto service = std::make_unique<BodyWatch>();
        // Taken before the move: the engine owns the service afterwards and this pointer only
        // borrows it.
        watch = service.get();
        engine.addService(std::move(service));
    }
    Rigidbody& body(const char* name, const Vec3& position, const Vec3& velocity) {
        GameObject& o = scene().createObject(name);
        o.transform().setPosition(position);
        o.addComponent<BoxCollider>();
        auto* rb = o.addComponent<Rigidbody>();
        // With neither gravity nor drag, a body keeps the speed a test gives it, so the expected
        // maximum of 250 holds after 30 frames.
        rb->Use_Gravity = false;
        rb->Drag = 0.0f;
        engine.frame(1.0 / 60.0); // the body joins the world
        rb->setVelocity(velocity);
        return *rb;
    }
    BodyWatch* watch = nullptr;
};

TEST_F(BodyWatchTest, FastAndFarBodiesAreLoggedOnceAndCountedButShellsAreNot) {
    body("Steady", {0, 0, 0}, {0, 0, 12});
    body("Blown", {50, 0, 0}, {0, 250, 0});
    // At rest, so only its distance can get it counted, as only speed can for Blown.
    body("Lost", {10001, 0, 0}, {0, 0, 0});
    Rigidbody& shell = body("Shell", {-50, 0, 0}, {0, 0, 0});
    // Added before the speed is set, so no frame sees a 900 m/s body without it.
    shell.gameObject().addComponent<Morvane::Drokka::Bullet_Control_CS>();
    shell.setVelocity({0, 0, 900});
    frames(30);

    const BodyWatchCounts& c = watch->counts();
    EXPECT_EQ(c.bodies, 4);
    EXPECT_EQ(c.exploded, 2);
    EXPECT_EQ(c.notANumber, 0);
    EXPECT_NEAR(c.maxSpeed, 250.0, 1.0); // the shell's 900 m/s is left out
    EXPECT_GT(c.maxDistance, 10000.0);
    EXPECT_EQ(logs.count(LogLevel::Error, "exploded"), 2);
    EXPECT_TRUE(logs.contains(LogLevel::Error, "Body 'Blown' exploded"));
    EXPECT_TRUE(logs.contains(LogLevel::Error, "Body 'Lost' exploded"));

    const auto dump = nlohmann::json::parse(c.json());
    EXPECT_EQ(dump["exploded"], 2);
    EXPECT_EQ(dump["not_a_number"], 0);
}

TEST_F(BodyWatchTest, ANewSceneIsWatchedAfresh) {
    body("Blown", {0, 0, 0}, {0, 300, 0});
    frames(2);
    engine.newEmptyScene("Next");
    body("Blown", {0, 0, 0}, {0, 300, 0});
    frames(2);
    // The count runs on across scenes, 1 + 1, while the second frame in each adds nothing.
    EXPECT_EQ(watch->counts().exploded, 2);
    EXPECT_EQ(logs.count(LogLevel::Error, "Body 'Blown' exploded"), 2);
}

} // namespace
