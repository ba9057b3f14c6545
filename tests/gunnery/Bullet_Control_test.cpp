// Shell flight and impact: the look-ahead ray, the armour-piercing energy with its angle factor, the
// high-explosive blast with falloff and shielding, and when a spent shell goes.

#include "support/HeadlessFixture.h"

#include "damage/Damage_Control_CS.h"
#include "gunnery/Bullet_Control_CS.h"
#include "platform/ui/Widgets.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

#include <cmath>
#include <optional>
#include <sstream>
#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

class ShellFlight : public testing_support::HeadlessFixture {
protected:
    /// A field with a thin armour plate ("Plate", a damageable piece that never breaks) standing across
    /// the +z axis with its face at z = 10, turned by `plateYaw` about y, and a bare ground slab below.
    /// Extra objects are JSON appended to the object list.
    void field(float plateYaw, const std::string& extra = "") {
        std::ostringstream s;
        s << R"({"objects": [
            {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "Size": [200, 1, 200]}]},
            {"name": "Plate", "position": [0, 2, 10.05], "rotation": [0, )" << plateYaw << R"(, 0],
             "components": [{"type": "BoxCollider", "Size": [6, 3, 0.1]},
                            {"type": "Damage_Control_CS", "Type": 7, "Durability": 1e30, "Sub_Durability": 1e30}]})"
          << extra << "]}";
        ASSERT_TRUE(loadSceneText(s.str()));
    }
    /// A shell in free flight (no gravity, no drag) at `position` with `velocity`.
    GameObject& shell(int type, const Vec3& position, const Vec3& velocity, float mass = 5.0f,
                      const std::string& fields = "") {
        GameObject& o = scene().createObject(type == 0 ? "Bullet_AP" : "Bullet_HE");
        o.transform().setPosition(position);
        scene().beginBatch();
        auto* body = o.addComponent<Rigidbody>();
        body->Mass = mass;
        body->Use_Gravity = false;
        o.addComponent<BoxCollider>()->Size = Vec3(0.1f, 0.1f, 0.3f);
        auto* brain = o.addComponent<Bullet_Control_CS>();
        brain->Type = type;
        brain->Delete_Time = 5.0f;
        brain->Debug_Flag = true;
        (void)fields;
        scene().endBatch();
        body->setVelocity(velocity);
        return o;
    }
    /// The energy of the first damage line of `kind` ("AP" or "HE") logged on `target`.
    std::optional<float> logged(const std::string& kind, const std::string& target) const {
        const std::string head = kind + " Damage ";
        const std::string tail = " on " + target;
        for (const LogLine& l : logs.lines())
            if (l.text.rfind(head, 0) == 0 && l.text.size() > tail.size() &&
                l.text.compare(l.text.size() - tail.size(), tail.size(), tail) == 0)
                return std::stof(l.text.substr(head.size()));
        return std::nullopt;
    }
};

TEST(ImpactAngleFactor, SquareHitsCountFullyAndGrazingHitsNothing) {
    struct Case { float angle; float factor; };
    const Case cases[] = {
        {180.0f, 1.0f}, {135.0f, std::sqrt(0.5f)}, {90.0f, 0.0f}, {45.0f, std::sqrt(0.5f)}, {0.0f, 1.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(impactAngleFactor(c.angle), c.factor, 1e-6f) << "angle " << c.angle;
}

TEST_F(ShellFlight, ArmourPiercingEnergyFollowsTheImpactAngle) {
    // 5 kg at 100 m/s: 25000 J before the angle factor.
    struct Case { float plateYaw; float factor; };
    const Case cases[] = {{0.0f, 1.0f}, {45.0f, std::sqrt(0.5f)}, {-45.0f, std::sqrt(0.5f)}};
    for (const Case& c : cases) {
        field(c.plateYaw);
        logs.clear();
        GameObject& s = shell(0, Vec3(0, 2, 0), Vec3(0, 0, 100));
        Ref<GameObject> ref(&s);
        step(0.3);
        const auto energy = logged("AP", "Plate");
        ASSERT_TRUE(energy) << "yaw " << c.plateYaw;
        EXPECT_NEAR(*energy, 25000.0f * c.factor, 25.0f) << "yaw " << c.plateYaw;
        EXPECT_FALSE(ref.get()) << "a shell that struck armour is gone";
    }
}

TEST_F(ShellFlight, TheLookAheadRayPutsAFastShellOnThinArmour) {
    // 3000 m/s covers 60 m a step and 15 m a physics substep: without the look-ahead the shell
    // would pass the 0.1 m plate between two substeps.
    field(0.0f);
    GameObject& s = shell(0, Vec3(0, 2, 0), Vec3(0, 0, 3000), 2.0f);
    Ref<Bullet_Control_CS> brain(s.getComponent<Bullet_Control_CS>());
    frames(1, 0.02);
    ASSERT_TRUE(brain.get());
    EXPECT_TRUE(brain->isLivingForTests()) << "the first step only predicts the hit";
    frames(1, 0.02);
    EXPECT_FALSE(brain.get()) << "the shell struck the armour and is gone";
    ASSERT_TRUE(logged("AP", "Plate"));
    EXPECT_NEAR(*logged("AP", "Plate"), 0.5f * 2.0f * 3000.0f * 3000.0f, 1000.0f);
}

TEST_F(ShellFlight, AFastShellDeepInThickArmourCountsTheFaceItStruck) {
    // At 350 m/s a physics substep carries the shell 1.75 m into a 5 m deep hull, where the contact
    // points out of the top face 0.15 m above it; the square hit on the front face counts.
    field(0.0f, R"(, {"name": "Hull", "position": [0, 2, 22.5], "components": [
        {"type": "BoxCollider", "Size": [3, 0.6, 5]},
        {"type": "Damage_Control_CS", "Type": 7, "Durability": 1e30, "Sub_Durability": 1e30}]})");
    scene().removeImmediate(*scene().find("Plate"));
    shell(0, Vec3(0, 2.15f, 12), Vec3(0, 0, 350));
    step(0.2, 0.02);
    ASSERT_TRUE(logged("AP", "Hull"));
    EXPECT_NEAR(*logged("AP", "Hull"), 0.5f * 5.0f * 350.0f * 350.0f, 500.0f);
}

TEST_F(ShellFlight, APredictedHitCountsEvenWhenItsObjectIsGone) {
    field(0.0f);
    GameObject& s = shell(0, Vec3(0, 2, 0), Vec3(0, 0, 3000), 2.0f);
    Ref<GameObject> ref(&s);
    frames(1, 0.02);
    scene().removeImmediate(*scene().find("Plate"));
    frames(1, 0.02);
    EXPECT_FALSE(ref.get()) << "the shell is spent on the predicted point and goes at once";
    EXPECT_FALSE(logged("AP", "Plate"));
}

TEST_F(ShellFlight, AttackMultiplierScalesTheEnergyAndTheLogShowsIt) {
    field(0.0f);
    GameObject& s = shell(0, Vec3(0, 2, 0), Vec3(0, 0, 20));
    s.getComponent<Bullet_Control_CS>()->Attack_Multiplier = 2.0f;
    step(1.0);
    // 0.5 * 5 * 20² * 2 = 2000.
    EXPECT_TRUE(logs.contains(LogLevel::Info, "AP Damage 2000 on Plate"));
}

TEST_F(ShellFlight, ArmourPiercingOnBareGroundStaysABodyUntilItsLifetimeEnds) {
    field(0.0f);
    GameObject& s = shell(0, Vec3(0, 5, 0), Vec3(0, -50, 0));
    Ref<GameObject> ref(&s);
    step(1.0);
    ASSERT_TRUE(ref.get());
    EXPECT_FALSE(s.getComponent<Bullet_Control_CS>()->isLivingForTests());
    EXPECT_TRUE(s.getComponent<Rigidbody>()) << "a spent AP shell keeps flying as a plain body";
    EXPECT_FALSE(logged("AP", "Ground"));
    step(4.5);
    EXPECT_FALSE(ref.get()) << "removed when its lifetime ends";
}

// Every contact of a shell, whatever it strikes, drains the mission manager's health bar by one frame's
// share of PlayerHealth / 300, before anything else of the contact.
TEST_F(ShellFlight, EveryShellContactDrainsTheMissionManagersHealthBar) {
    field(0.0f, R"(,
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
          {"name": "Health", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]},
        {"name": "Mission", "components": [{"type": "GameManager", "HealthBar": "Canvas/Health", "PlayerHealth": 300}]})");
    frames(1);
    engine.setTimeScale(1.0f);
    auto& bar = *scene().find("Canvas/Health")->getComponent<Image>();
    shell(0, Vec3(0, 5, 0), Vec3(0, -50, 0));    // into the bare ground
    shell(0, Vec3(0, 2, 5), Vec3(0, 0, 200));    // onto the plate
    step(0.5);
    // Each contact takes 300 / 300 x the 0.02 s step; at least one contact per shell.
    EXPECT_LE(bar.Fill_Amount, 1.0f - 2 * 0.02f + 1e-4f);
    EXPECT_GT(bar.Fill_Amount, 0.5f);
}

class Blast : public ShellFlight {
protected:
    /// A loose block of 1000 kg (no gravity) whose near face lies `distance` from the blast centre at
    /// the origin, along +x; with `wall`, a static wall stands in between.
    void blastField(float distance, bool wall) {
        std::ostringstream s;
        s << R"({"objects": [
            {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "Size": [200, 1, 200]}]},
            {"name": "Block", "position": [)" << distance + 0.5f << R"(, 0.6, 0],
             "components": [{"type": "Rigidbody", "Mass": 1000, "Use_Gravity": false}, {"type": "BoxCollider"}]})";
        if (wall) s << R"(, {"name": "Wall", "position": [)" << distance * 0.5f << R"(, 2, 0], "components": [{"type": "BoxCollider", "Size": [0.2, 6, 6]}]})";
        s << "]}";
        ASSERT_TRUE(loadSceneText(s.str()));
    }
    /// Fires an HE shell of 60000 N and 20 m straight down onto the ground at the origin and returns
    /// the block's speed afterwards.
    float blastSpeed(float multiplier = 1.0f) {
        GameObject& s = shell(1, Vec3(0, 2.3f, 0), Vec3(0, -200, 0));
        auto* brain = s.getComponent<Bullet_Control_CS>();
        brain->Explosion_Force = 60000.0f;
        brain->Explosion_Radius = 20.0f;
        brain->Attack_Multiplier = multiplier;
        Rigidbody* block = scene().find("Block")->getComponent<Rigidbody>();
        for (int i = 0; i < 20 && brain->isLivingForTests(); ++i) frames(1, 0.02);
        frames(2, 0.02);
        return glm::length(block->velocity());
    }
};

TEST_F(Blast, PushFallsOffWithTheSquareOfTheDistanceAndWallsShield) {
    // The shell bursts on the predicted point on the ground; the push lasts one step of 0.02 s on
    // 1000 kg: dv = 60000 * k * 0.02 / 1000.
    struct Case { float distance; bool wall; float k; };
    const Case cases[] = {{10.0f, false, 0.25f}, {5.0f, false, 0.5625f}, {10.0f, true, 0.0f}, {25.0f, false, 0.0f}};
    for (const Case& c : cases) {
        blastField(c.distance, c.wall);
        const float speed = blastSpeed();
        EXPECT_NEAR(speed, 60000.0f * c.k * 0.02f / 1000.0f, 0.01f) << "distance " << c.distance << " wall " << c.wall;
    }
}

TEST_F(Blast, OnBareGroundTheBlastIgnoresTheAttackMultiplier) {
    blastField(10.0f, false);
    EXPECT_NEAR(blastSpeed(3.0f), 60000.0f * 0.25f * 0.02f / 1000.0f, 0.01f);
    EXPECT_FALSE(logged("HE", "Ground")) << "no direct damage on a piece without armour";
}

TEST_F(Blast, DirectHitTakesTheMultipliedForceAndTheShellGoesAfterTheBlastTime) {
    field(0.0f);
    GameObject& s = shell(1, Vec3(0, 2, 0), Vec3(0, 0, 100));
    auto* brain = s.getComponent<Bullet_Control_CS>();
    brain->Explosion_Force = 60000.0f;
    brain->Explosion_Radius = 20.0f;
    brain->Attack_Multiplier = 1.5f;
    Ref<GameObject> ref(&s);
    for (int i = 0; i < 20 && brain->isLivingForTests(); ++i) frames(1, 0.02);
    EXPECT_TRUE(logs.contains(LogLevel::Info, "HE Damage 90000 on Plate"));
    EXPECT_FALSE(s.getComponent<Rigidbody>()) << "a burst HE shell loses its body at once";
    ASSERT_TRUE(ref.get()) << "and lingers for radius x 0.01 s";
    frames(12, 0.02);
    EXPECT_FALSE(ref.get());
}

} // namespace
