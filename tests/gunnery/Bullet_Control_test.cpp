// Shell flight and impact: the look-ahead ray, the armour-piercing energy with its angle factor, the
// high-explosive blast with falloff and shielding, and when a spent shell goes.

#include "support/HeadlessFixture.h"

#include "damage/Damage_Control_CS.h"
#include "gunnery/Bullet_Control_CS.h"
#include "gunnery/Shot_Report.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "shell/GameManager.h"

#include <cmath>
#include <optional>
#include <sstream>
#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

/// The mission manager's health bar, read as the number of contact steps taken off it: with
/// PlayerHealth 3 each contact takes 3 / 300 of the 0.02 s physics step.
struct HealthBarSteps {
    const Image* bar;
    int healthBarSteps() const { return static_cast<int>(std::lround((1.0f - bar->Fill_Amount) / (3.0f / 300.0f * 0.02f))); }
};

/// Counts the contacts that a shell begins with this object.
class Shell_Contact_Probe : public Component {
public:
    int contacts = 0;
    void onCollisionEnter(const Collision& c) override {
        if (c.other && c.other->getComponent<Bullet_Control_CS>()) ++contacts;
    }
};
TANKS_REGISTER_COMPONENT(Shell_Contact_Probe)

/// Counts the penetrating hits of a cannon piece below it: each one sends Turret_Broken up here.
class Turret_Broken_Probe : public Component {
public:
    int heard = 0;
    static void describe(TypeInfo<Turret_Broken_Probe>& t) {
        t.handler("Turret_Broken", &Turret_Broken_Probe::Turret_Broken);
    }
    void Turret_Broken() { ++heard; }
};
TANKS_REGISTER_COMPONENT(Turret_Broken_Probe)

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
    /// The battle's mission manager with its health bar, on objects of their own.
    HealthBarSteps missionManager() {
        GameObject& canvas = scene().createObject("Canvas");
        canvas.addComponent<Canvas>();
        GameObject& health = scene().createObject("Health", &canvas);
        health.addComponent<RectTransform>();
        Image* bar = health.addComponent<Image>();
        GameObject& mission = scene().createObject("Mission");
        scene().beginBatch();
        auto* manager = mission.addComponent<GameManager>();
        manager->PlayerHealth = 3.0f;
        manager->HealthBar.reset(bar);
        scene().endBatch();
        // The mission manager freezes the battle behind its opening panels when it starts; these have none.
        frames(1);
        engine.setTimeScale(1.0f);
        return {bar};
    }
    int contactsOn(const char* path) { return scene().find(path)->getComponent<Shell_Contact_Probe>()->contacts; }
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

TEST_F(ShellFlight, EveryContactOfTheShellStepsTheHealthBarLiveOrSpent) {
    // A spent AP shell bounces between a bare floor and a ceiling: the first contact spends it, and
    // each later one still calls the health bar.
    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "Bouncy", "components": [{"type": "PhysicMaterial", "Bounciness": 1, "Bounce_Combine": 3}]},
        {"name": "Floor", "position": [0, -0.5, 0], "components": [
            {"type": "BoxCollider", "Size": [20, 1, 20], "Material": "Bouncy"}, {"type": "Shell_Contact_Probe"}]},
        {"name": "Ceiling", "position": [0, 4.5, 0], "components": [
            {"type": "BoxCollider", "Size": [20, 1, 20], "Material": "Bouncy"}, {"type": "Shell_Contact_Probe"}]}]})"));
    const HealthBarSteps manager = missionManager();
    GameObject& s = shell(0, Vec3(0, 2, 0), Vec3(0, -20, 0));
    Ref<GameObject> ref(&s);
    step(1.0, 0.02);
    ASSERT_TRUE(ref.get()) << "a shell on bare ground stays a body";
    const int contacts = contactsOn("Floor") + contactsOn("Ceiling");
    EXPECT_GE(contacts, 3);
    EXPECT_EQ(manager.healthBarSteps(), contacts);
}

TEST_F(ShellFlight, APenetratingShellGoesAtOnceAndTouchesNothingMoreInItsFrame) {
    // A bouncy plate that every hit penetrates, and a wall 0.2 m behind the shell: a shell that kept its
    // body to the end of the frame would bounce back off the plate into the wall within the frame.
    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "Bouncy", "components": [{"type": "PhysicMaterial", "Bounciness": 1, "Bounce_Combine": 3}]},
        {"name": "Plate", "position": [0, 2, 10.5], "components": [
            {"type": "BoxCollider", "Size": [6, 3, 1], "Material": "Bouncy"}, {"type": "Shell_Contact_Probe"},
            {"type": "Damage_Control_CS", "Type": 7, "Durability": 0, "Sub_Durability": 0}]},
        {"name": "Wall", "position": [0, 2, 8.5], "components": [
            {"type": "BoxCollider", "Size": [6, 3, 1], "Material": "Bouncy"}, {"type": "Shell_Contact_Probe"}]}]})"));
    const HealthBarSteps manager = missionManager();
    GameObject& s = shell(0, Vec3(0, 2, 9.35f), Vec3(0, 0, 20));
    Ref<GameObject> ref(&s);
    frames(1, 0.1); // five physics steps: the hit comes in the second or third
    EXPECT_TRUE(logged("AP", "Plate")) << "the shell struck the plate";
    EXPECT_FALSE(ref.get());
    EXPECT_EQ(contactsOn("Wall"), 0) << "the penetrating shell made no further contact";
    EXPECT_LE(contactsOn("Plate"), 1);
    EXPECT_EQ(manager.healthBarSteps(), contactsOn("Plate"));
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
        Rigidbody* block = scene().find("Block")->getComponent<Rigidbody>();
        burst(multiplier);
        return glm::length(block->velocity());
    }
    /// The HE shell of blastSpeed(), and the steps until its blast is over.
    void burst(float multiplier = 1.0f) {
        GameObject& s = shell(1, Vec3(0, 2.3f, 0), Vec3(0, -200, 0));
        auto* brain = s.getComponent<Bullet_Control_CS>();
        brain->Explosion_Force = 60000.0f;
        brain->Explosion_Radius = 20.0f;
        brain->Attack_Multiplier = multiplier;
        for (int i = 0; i < 20 && brain->isLivingForTests(); ++i) frames(1, 0.02);
        frames(2, 0.02);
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

TEST_F(Blast, EachPieceInReachTakesTheFalloffShareOfTheForce) {
    // Armour pieces (1 m boxes that vanish when penetrated) around a 60000 N, 20 m burst on the ground
    // at the origin, each with a threshold 3 % below or above the share that should reach it. The
    // share is ((R - t) / R)², t the distance to where the ray towards the pivot strikes the near face.
    struct Case { const char* name; Vec3 direction; float distance; float threshold; bool breaks; };
    const Case cases[] = {
        {"East", {1, 0, 0}, 10.0f, 0.97f, true},  {"West", {-1, 0, 0}, 10.0f, 1.03f, false},
        {"North", {0, 0, 1}, 5.0f, 0.97f, true},  {"South", {0, 0, -1}, 5.0f, 1.03f, false},
    };
    std::ostringstream s;
    s << R"({"objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "Size": [200, 1, 200]}]},
        {"name": "Wall", "position": [3, 1, 3], "components": [{"type": "BoxCollider", "Size": [2, 3, 2]}]},
        {"name": "Shielded", "position": [6.5, 0.6, 6.5], "components": [{"type": "BoxCollider"},
            {"type": "Damage_Control_CS", "Type": 1, "Durability": 1}]},
        {"name": "Beyond", "position": [0, 0.6, 25], "components": [{"type": "BoxCollider"},
            {"type": "Damage_Control_CS", "Type": 1, "Durability": 1}]})";
    for (const Case& c : cases) {
        const float h = c.distance + 0.5f;
        const float t = c.distance * std::hypot(h, 0.6f) / h;
        const float share = (20.0f - t) / 20.0f;
        const Vec3 pivot = c.direction * h + Vec3(0, 0.6f, 0);
        s << R"(, {"name": ")" << c.name << R"(", "position": [)" << pivot.x << "," << pivot.y << "," << pivot.z
          << R"(], "components": [{"type": "BoxCollider"}, {"type": "Damage_Control_CS", "Type": 1, "Durability": )"
          << 60000.0f * share * share * c.threshold << "}]}";
    }
    s << "]}";
    ASSERT_TRUE(loadSceneText(s.str()));
    burst();
    for (const Case& c : cases) EXPECT_EQ(scene().find(c.name) == nullptr, c.breaks) << c.name;
    EXPECT_NE(scene().find("Shielded"), nullptr) << "a wall in the way shields the piece";
    EXPECT_NE(scene().find("Beyond"), nullptr) << "out of reach";
}

TEST_F(Blast, APieceStruckDirectlyTakesTheBlastAsWell) {
    // A cannon piece that any hit of half the force penetrates; every penetration is heard above it.
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Turret_Base", "components": [{"type": "Turret_Broken_Probe"}],
        "children": [{"name": "Cannon_Base", "children": [{"name": "Mantlet", "position": [0, 2, 10.5], "components": [
            {"type": "BoxCollider", "Size": [2, 2, 1]},
            {"type": "Damage_Control_CS", "Type": 3, "Durability": 30000, "Sub_Durability": 30000}]}]}]}]})"));
    GameObject& s = shell(1, Vec3(0, 2, 0), Vec3(0, 0, 100));
    auto* brain = s.getComponent<Bullet_Control_CS>();
    brain->Explosion_Force = 60000.0f;
    brain->Explosion_Radius = 20.0f;
    for (int i = 0; i < 20 && brain->isLivingForTests(); ++i) frames(1, 0.02);
    ASSERT_FALSE(brain->isLivingForTests());
    EXPECT_TRUE(logs.contains(LogLevel::Info, "HE Damage 60000 on Mantlet"));
    EXPECT_EQ(scene().find("Turret_Base")->getComponent<Turret_Broken_Probe>()->heard, 2)
        << "once in full from the hit, once more from the blast";
}

TEST_F(ShellFlight, AHitOnArmourIsReportedWithItsOutcomeAndShooter) {
    // The plate never breaks: square on and at 60 degrees the shell is stopped, at 80 it glances off.
    struct Case { float plateYaw; Shot_Outcome outcome; };
    const Case cases[] = {{0.0f, Shot_Outcome::No_Penetration}, {60.0f, Shot_Outcome::No_Penetration},
                          {80.0f, Shot_Outcome::Ricochet}};
    for (const Case& c : cases) {
        SCOPED_TRACE("yaw " + std::to_string(c.plateYaw));
        field(c.plateYaw);
        Shot_Reports& mailbox = Shot_Reports::of(scene());
        GameObject& shooter = scene().createObject("Shooter");
        shell(0, Vec3(0, 2, 0), Vec3(0, 0, 100)).getComponent<Bullet_Control_CS>()->shooter.reset(&shooter);
        step(0.3);
        ASSERT_EQ(mailbox.reports.size(), 1u);
        EXPECT_EQ(mailbox.reports[0].outcome, c.outcome);
        EXPECT_EQ(mailbox.reports[0].shooter.get(), &shooter);
        EXPECT_EQ(mailbox.reports[0].shellType, 0);
    }
}

TEST_F(Blast, ReportsOnlyThePiecesItBroke) {
    // A burst on the ground 5 m from a weak piece and from a strong one: only the broken one is news.
    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "Size": [200, 1, 200]}]},
        {"name": "Weak", "position": [5, 0.6, 0], "components": [{"type": "BoxCollider"},
            {"type": "Damage_Control_CS", "Type": 7, "Durability": 1000, "Sub_Durability": 1000}]},
        {"name": "Strong", "position": [-5, 0.6, 0], "components": [{"type": "BoxCollider"},
            {"type": "Damage_Control_CS", "Type": 7, "Durability": 1e30, "Sub_Durability": 1e30}]}]})"));
    Shot_Reports& mailbox = Shot_Reports::of(scene());
    auto* brain = shell(1, Vec3(0, 2.3f, 0), Vec3(0, -200, 0)).getComponent<Bullet_Control_CS>();
    brain->Explosion_Force = 60000.0f;
    brain->Explosion_Radius = 20.0f;
    for (int i = 0; i < 20 && brain->isLivingForTests(); ++i) frames(1, 0.02);
    ASSERT_EQ(mailbox.reports.size(), 1u);
    EXPECT_EQ(mailbox.reports[0].outcome, Shot_Outcome::Penetrated);
    EXPECT_EQ(mailbox.reports[0].shellType, 1);
}

} // namespace
