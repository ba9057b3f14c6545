// The artillery battery: how many shells a barrage drops and when, the lost second call, a long
// frame, an empty barrage, and aiming at the target's body.

#include "support/HeadlessFixture.h"

#include "gunnery/Artillery_Fire_CS.h"
#include "gunnery/Bullet_Control_CS.h"
#include "platform/core/Scene.h"

#include <set>
#include <vector>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

class Artillery : public testing_support::HeadlessFixture {
protected:
    void SetUp() override {
        // Equal minimum and maximum intervals take the chance out of the timing, so the tests can
        // expect a shell every 0.5 s.
        ASSERT_TRUE(loadSceneText(R"({"objects": [
            {"name": "Battery", "components": [{"type": "Artillery_Fire_CS", "Interval_Min": 0.5, "Interval_Max": 0.5,
                "Height": 40, "Mass": 10, "Delete_Time": 30, "Explosion_Force": 1000, "Explosion_Radius": 5}]},
            {"name": "Near", "position": [0, 0, 20]},
            {"name": "Far", "position": [0, 0, 200]},
            {"name": "Tank", "position": [0, 0, 50], "children": [
                {"name": "Body", "position": [10, 1, 0], "components": [{"type": "Rigidbody", "Is_Kinematic": true}]}]}]})"));
        battery = scene().find("Battery")->getComponent<Artillery_Fire_CS>();
        frames(1);
    }
    /// Runs frames and keeps every shell seen; returns how many there are now.
    size_t run(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) {
            frames(1, dt);
            // Looks after every single frame, since a shell may be gone again before the run ends.
            scene().forEachObject([&](GameObject& o) {
                // Packs slot and generation into one number. A shell that reuses a freed slot has
                // the same index but a new generation, so it counts as another shell.
                const uint64_t key = (uint64_t(o.handle().index) << 32) | o.handle().generation;
                if (o.name() == "Artillery_Shell" && seen.insert(key).second) {
                    EXPECT_NE(o.getComponent<Bullet_Control_CS>(), nullptr);
                    EXPECT_EQ(o.getComponent<Bullet_Control_CS>()->Type, 1) << "high-explosive";
                    // Positions and times are added together, so the same index in both lists
                    // means the same shell.
                    starts.push_back(o.transform().position());
                    bornAt.push_back(engine.time().time);
                }
            });
        }
        return seen.size();
    }
    Artillery_Fire_CS* battery = nullptr;
    std::set<uint64_t> seen; // by handle: shells that meet in the air explode and free their place
    std::vector<Vec3> starts;
    std::vector<double> bornAt;
};

TEST_F(Artillery, ThreeShellsOneIntervalApartAboveTheTarget) {
    const double firedAt = engine.time().time;
    battery->Fire(scene().find("Near"), 3);
    EXPECT_TRUE(battery->isFiringForTests());
    // 200 frames are about 3.3 s, over twice the 1.5 s that three shells need, so a fourth would
    // be seen.
    run(200);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(bornAt[0] - firedAt, 0.5, 0.05) << "the first after one interval";
    EXPECT_NEAR(bornAt[2] - bornAt[1], 0.5, 0.05);
    for (const Vec3& p : starts) {
        EXPECT_FLOAT_EQ(p.y, 40.0f);
        EXPECT_FLOAT_EQ(p.z, 20.0f) << "no scatter with a radius of 0";
    }
    EXPECT_FALSE(battery->isFiringForTests());
}

TEST_F(Artillery, BarrageEndsWhenItsLastShellIsMade) {
    battery->Fire(scene().find("Near"), 2);
    while (seen.size() < 2) run(1);
    EXPECT_TRUE(battery->isFiringForTests()) << "the routine looks at the count in its next frame";
    run(1);
    EXPECT_FALSE(battery->isFiringForTests());
}

TEST_F(Artillery, ASecondCallDuringABarrageIsLost) {
    battery->Fire(scene().find("Near"), 2);
    // About 0.17 s, so the second call comes before even the first shell has dropped.
    run(10);
    battery->Fire(scene().find("Far"), 5);
    // Five more seconds would be enough for all five shells of the second call, had it been queued
    // or had it replaced the first.
    run(300);
    ASSERT_EQ(seen.size(), 2u);
    for (const Vec3& p : starts) EXPECT_FLOAT_EQ(p.z, 20.0f);
}

TEST_F(Artillery, NoShellsEndsAtOnce) {
    battery->Fire(scene().find("Near"), 0);
    EXPECT_FALSE(battery->isFiringForTests());
    EXPECT_EQ(run(60), 0u);
}

TEST_F(Artillery, AFrameOfTwoIntervalsMakesTwoShells) {
    battery->Interval_Min = battery->Interval_Max = 0.1f;
    battery->Fire(scene().find("Near"), 5);
    // Shells fall due at 0.1 and 0.2 s within the 0.25 s frame; the third, at 0.3 s, has to wait.
    EXPECT_EQ(run(1, 0.25), 2u);
}

TEST_F(Artillery, AimsAtTheBodyBelowTheTarget) {
    battery->Radius = 0.0f;
    battery->Fire(scene().find("Tank"), 1);
    run(60);
    ASSERT_EQ(starts.size(), 1u);
    // The body is at (10, 1, 50) in the world and the root at x = 0, so x = 10 and a height of 1 +
    // 40 can come only from the body.
    EXPECT_FLOAT_EQ(starts[0].x, 10.0f);
    EXPECT_FLOAT_EQ(starts[0].y, 41.0f);
}

TEST_F(Artillery, ScatterStaysWithinTheRadiusOnEachAxis) {
    battery->Radius = 8.0f;
    battery->Interval_Min = battery->Interval_Max = 0.0f;
    battery->Fire(scene().find("Near"), 40);
    run(60);
    ASSERT_EQ(starts.size(), 40u) << "zero intervals make a shell every frame";
    float spreadX = 0.0f;
    for (const Vec3& p : starts) {
        // Each axis has its own limit, so a shell in a corner may land farther than 8 from the
        // target.
        EXPECT_LE(std::abs(p.x), 8.0f);
        EXPECT_LE(std::abs(p.z - 20.0f), 8.0f);
        spreadX = std::max(spreadX, std::abs(p.x));
    }
    // Without this, a battery that did not scatter at all would pass the limits above.
    EXPECT_GT(spreadX, 2.0f);
}

} // namespace
