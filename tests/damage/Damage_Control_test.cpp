// Damage pieces: the two thresholds, troubles of the turret and gun, and how a break spreads through
// a tank: cannon and barrel to turret, turret to the body's count, body to the whole tank, track
// pieces to their side.

#include "support/HeadlessFixture.h"

#include "damage/Damage_Control_CS.h"
#include "framework/MainBody_Setting_CS.h"
#include "gunnery/Cannon_Fire_CS.h"
#include "gunnery/Turret_Horizontal_CS.h"
#include "mobility/Drive_Wheel_CS.h"
#include "platform/core/Component.h"
#include "platform/nav/NavObstacle.h"
#include "platform/physics/Collider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/store/KeyValueStore.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

/// Stands in for the effect lifetime of a trouble effect.
class Delete_Count_Probe : public Component {
public:
    float count = -1.0f;
    static void describe(TypeInfo<Delete_Count_Probe>& t) {
        t.handler("Set_Delete_Count", &Delete_Count_Probe::Set_Delete_Count);
    }
    void Set_Delete_Count(float c) { count = c; }
};
TANKS_REGISTER_COMPONENT(Delete_Count_Probe)

/// Hears what the damage pieces tell the rest of the tank.
class Break_Listener_Probe : public Component {
public:
    int mainBodyBroken = 0;
    std::vector<int> tracks;
    int startBreaking = 0;
    static void describe(TypeInfo<Break_Listener_Probe>& t) {
        t.handler("MainBodyBroken_Linkage", &Break_Listener_Probe::MainBodyBroken_Linkage);
        t.handler("TrackBroken_Linkage", &Break_Listener_Probe::TrackBroken_Linkage);
        t.handler("Start_Breaking", &Break_Listener_Probe::Start_Breaking);
    }
    void MainBodyBroken_Linkage() { ++mainBodyBroken; }
    void TrackBroken_Linkage(int d) { tracks.push_back(d); }
    void Start_Breaking() { ++startBreaking; }
};
TANKS_REGISTER_COMPONENT(Break_Listener_Probe)

std::string damage(int type, const std::string& extra = "") {
    return R"({"type": "Damage_Control_CS", "Type": )" + std::to_string(type) + extra + "}";
}

/// One turret: "Turret_Base" with its turret piece, an armour collider on the turret, the cannon below
/// "Cannon_Base" and the barrel below "Barrel_Base". `inner` goes below "Turret_Base" (a child turret).
std::string turret(const std::string& assembly, const std::string& pieceExtra = "", const std::string& inner = "") {
    const std::string thresholds = R"(, "Durability": 100, "Sub_Durability": 50, "Trouble_Time": 7, )"
                                   R"("Trouble_Effect_Object": "templates/trouble_smoke.json")";
    return R"({"name": ")" + assembly + R"(", "children": [{"name": "Turret_Base", "position": [0, 1, 0],
        "components": [{"type": "Turret_Horizontal_CS"}],
        "children": [
          {"name": "Turret", "components": [)" + damage(2, thresholds + pieceExtra) + R"(],
           "children": [{"name": "Turret_Armour", "components": [{"type": "MeshRenderer", "Mesh": "box"},)" +
           damage(1, R"(, "Durability": 10)") + R"(]}]},
          {"name": "Cannon_Base", "components": [{"type": "Cannon_Fire_CS"}], "children": [
            {"name": "Cannon", "components": [)" + damage(3, thresholds) + R"(]},
            {"name": "Barrel_Base", "children": [
              {"name": "Barrel", "components": [)" + damage(4, thresholds) + R"(]}]}]})" +
           (inner.empty() ? "" : "," + inner) + "]}]}";
}

class DamageControl : public testing_support::HeadlessFixture {
protected:
    DamageControl() : HeadlessFixture(TANKS_SOURCE_DIR "/tests/data/damage") {}

    /// A tank: identity on the root, the body with its count, armour and the given turrets, wheels and
    /// track pieces of both sides.
    void tank(int turretNumber, const std::vector<std::string>& turrets, const std::string& bodyTag = "Untagged",
              const std::string& bodyExtra = "") {
        std::ostringstream s;
        s << R"({"objects": [{"name": "Tank", "components": [{"type": "Tank_ID_Control_CS", "Marker_Name": ""},
                 {"type": "Break_Listener_Probe"}], "children": [
               {"name": "MainBody", "tag": ")" << bodyTag << R"(", "components": [
                  {"type": "Rigidbody", "Mass": 2000, "Use_Gravity": false, "Constraints": 126},
                  {"type": "BoxCollider", "Size": [3, 1, 5], "Center": [0, 0.5, 0]},
                  )" << damage(5, R"(, "Durability": 1000, "Sub_Durability": 10, "Turret_Number": )" +
                                    std::to_string(turretNumber) + bodyExtra)
          << R"(], "children": [
                  {"name": "Body_Armour", "components": [)" << damage(1, R"(, "Durability": 10)") << R"(]},
                  {"name": "Wheel_L", "layer": 9, "position": [-1, 0, 0], "components": [
                     {"type": "Rigidbody", "Mass": 50, "Use_Gravity": false, "Angular_Drag": 3},
                     {"type": "SphereCollider"}, {"type": "HingeJoint", "Connected_Body": ".."},
                     {"type": "Drive_Wheel_CS"}, {"type": "Stabilizer_CS"},)"
          << damage(8, R"(, "Durability": 10)") << R"(]},
                  {"name": "Track_L0", "components": [)" << damage(6, R"(, "Direction": 0, "Durability": 10)") << R"(]},
                  {"name": "Track_L1", "components": [)" << damage(6, R"(, "Direction": 0, "Durability": 10)") << R"(]},
                  {"name": "Track_R0", "components": [)" << damage(6, R"(, "Direction": 1, "Durability": 10)") << R"(]},
                  {"name": "Collider_L", "position": [-1, 0, 0], "components": [{"type": "BoxCollider"},
                     {"type": "MeshRenderer", "Mesh": "box"}, )"
          << damage(9, R"(, "Durability": 10, "Linked_Transform": "../Static_Track_L")") << R"(]},
                  {"name": "Collider_R", "position": [1, 0, 0], "components": [{"type": "BoxCollider"},)"
          << damage(9, R"(, "Durability": 10)") << R"(]},
                  {"name": "Static_Track_L", "components": [{"type": "Break_Listener_Probe"}]})";
        for (const auto& t : turrets) s << "," << t;
        s << "]}]}]}";
        ASSERT_TRUE(loadSceneText(s.str()));
        frames(1);
    }

    GameObject* obj(const std::string& path) { return scene().find(path); }
    Damage_Control_CS* piece(const std::string& path) {
        GameObject* o = obj(path);
        return o ? o->getComponent<Damage_Control_CS>() : nullptr;
    }
    /// Living: the piece's component is there, not on its way out, and has not broken.
    bool living(const std::string& path) {
        Damage_Control_CS* d = piece(path);
        return d && !d->removalPending() && !d->gameObject().removalPending() && d->isLivingForTests();
    }
    Turret_Horizontal_CS& traverse(const std::string& path) { return *obj(path)->getComponent<Turret_Horizontal_CS>(); }
    Cannon_Fire_CS& firing(const std::string& path) { return *obj(path)->getComponent<Cannon_Fire_CS>(); }
    Damage_Control_CS& body() { return *piece("Tank/MainBody"); }
    /// An info line that reads exactly `text`.
    bool hasLine(const std::string& text) const {
        for (const LogLine& l : logs.lines())
            if (l.level == LogLevel::Info && l.text == text) return true;
        return false;
    }
    bool destroyed() { return obj("Tank")->compareTag("Finish"); }
    int effectsBelow(const std::string& path) {
        int n = 0;
        for (GameObject* c : obj(path)->children())
            if (c->getComponent<Delete_Count_Probe>()) ++n;
        return n;
    }
};

// ---- Thresholds ----------------------------------------------------------------------------------

TEST_F(DamageControl, ThresholdsAreMetExactly) {
    struct Case {
        float durability, subDurability, energy;
        bool penetrates, troubles;
    } cases[] = {
        {100, 50, 100, true, false},       // exactly Durability
        {100, 50, 99.99f, false, true},
        {100, 50, 50, false, true},        // exactly Sub_Durability
        {100, 50, 49.99f, false, false},
        {kInfinity, 50, 1e30f, false, true}, // an unbreakable piece can only be troubled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "energy " << c.energy << " against " << c.durability << "/" << c.subDurability);
        tank(1, {turret("Turret_Assembly")});
        Damage_Control_CS& cannon = *piece("Tank/MainBody/Turret_Assembly/Turret_Base/Cannon_Base/Cannon");
        Damage_Control_CS& turretPiece = *piece("Tank/MainBody/Turret_Assembly/Turret_Base/Turret");
        Cannon_Fire_CS& gun = firing("Tank/MainBody/Turret_Assembly/Turret_Base/Cannon_Base");
        cannon.Durability = c.durability;
        cannon.Sub_Durability = c.subDurability;
        EXPECT_EQ(cannon.Breaker(c.energy), c.penetrates);
        EXPECT_EQ(turretPiece.isLivingForTests(), !c.penetrates);
        EXPECT_EQ(gun.isTroubleForTests(), c.troubles);
    }
}

TEST_F(DamageControl, APieceWithoutBehaviourIgnoresEveryHit) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Crate", "components": [
        {"type": "Damage_Control_CS", "Type": 7, "Durability": 10, "Sub_Durability": 5}]}]})"));
    frames(1);
    Damage_Control_CS& crate = *piece("Crate");
    EXPECT_TRUE(crate.Breaker(10));
    EXPECT_FALSE(crate.Breaker(5));
    frames(1);
    ASSERT_NE(piece("Crate"), nullptr);
    EXPECT_TRUE(crate.isLivingForTests());
}

// ---- Troubles ------------------------------------------------------------------------------------

TEST_F(DamageControl, ATroubleStopsItsTargetOnceAndLeavesOneEffectThatEndsWithIt) {
    const std::string base = "Tank/MainBody/Turret_Assembly/Turret_Base";
    struct Case {
        std::string piece, target;
    } cases[] = {
        {base + "/Turret", base},                               // turret: the traverse on its parent
        {base + "/Cannon_Base/Cannon", base + "/Cannon_Base"},  // cannon: the firing on its parent
        {base + "/Cannon_Base/Barrel_Base/Barrel", base + "/Cannon_Base"}, // barrel: on its grandparent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        tank(1, {turret("Turret_Assembly")});
        EXPECT_FALSE(piece(c.piece)->Breaker(60));
        ASSERT_EQ(effectsBelow(c.target), 1);
        for (GameObject* e : obj(c.target)->children())
            if (auto* probe = e->getComponent<Delete_Count_Probe>()) {
                EXPECT_FLOAT_EQ(probe->count, 7.0f);
                EXPECT_LT(glm::length(e->transform().position() - obj(c.target)->transform().position()), 1e-4f);
            }
        // A second hit while the trouble runs is refused: no new trouble, no second effect.
        step(6.9, 0.02);
        EXPECT_FALSE(piece(c.piece)->Breaker(60));
        EXPECT_EQ(effectsBelow(c.target), 1);
        // The trouble lasts Trouble_Time; after it a hit troubles the target again.
        step(0.2, 0.02);
        EXPECT_FALSE(piece(c.piece)->Breaker(60));
        EXPECT_EQ(effectsBelow(c.target), 2);
        EXPECT_TRUE(living(c.piece));
    }
}

TEST_F(DamageControl, TroubleEdgeCases) {
    const std::string base = "Tank/MainBody/Turret_Assembly/Turret_Base";
    // Without a target (the turret already gone, say) a trouble does nothing.
    tank(1, {turret("Turret_Assembly")});
    scene().removeImmediate(traverse(base));
    EXPECT_FALSE(piece(base + "/Turret")->Breaker(60));
    EXPECT_EQ(effectsBelow(base), 0);

    // Nor on a turret that has just broken: its traverse and gun are on their way out.
    tank(2, {turret("Turret_Assembly")});
    GameObject* cannonBase = obj(base + "/Cannon_Base");
    Damage_Control_CS& barrel = *piece(base + "/Cannon_Base/Barrel_Base/Barrel");
    Damage_Control_CS& turretPieceBefore = *piece(base + "/Turret");
    EXPECT_TRUE(piece(base + "/Cannon_Base/Cannon")->Breaker(100));
    EXPECT_FALSE(barrel.Breaker(60));
    EXPECT_FALSE(turretPieceBefore.Breaker(60));
    int effects = 0;
    for (GameObject* c : cannonBase->children()) effects += c->getComponent<Delete_Count_Probe>() ? 1 : 0;
    for (GameObject* c : cannonBase->parent()->children()) effects += c->getComponent<Delete_Count_Probe>() ? 1 : 0;
    EXPECT_EQ(effects, 0);

    // An effect template that cannot hear its lifetime is an error naming the message.
    tank(1, {turret("Turret_Assembly")});
    piece(base + "/Turret")->Trouble_Effect_Object = "templates/silent_smoke.json";
    logs.clear();
    piece(base + "/Turret")->Breaker(60);
    EXPECT_TRUE(logs.contains(LogLevel::Error, "Set_Delete_Count"));

    // Effect templates that cannot be made are errors naming the piece and the field; the trouble and
    // the break still happen.
    tank(2, {turret("Turret_Assembly", R"(, "Damage_Effect_Object": "templates/none.json")")});
    piece(base + "/Turret")->Trouble_Effect_Object = "templates/none.json";
    logs.clear();
    Damage_Control_CS& turretPiece = *piece(base + "/Turret");
    EXPECT_FALSE(turretPiece.Breaker(60));
    EXPECT_TRUE(logs.contains(LogLevel::Error, "'Tank/MainBody/Turret_Assembly/Turret_Base/Turret': Damage_Control_CS "
                                               "cannot create its Trouble_Effect_Object 'templates/none.json'"));
    EXPECT_TRUE(turretPiece.Breaker(100));
    EXPECT_TRUE(logs.contains(LogLevel::Error, "cannot create its Damage_Effect_Object 'templates/none.json'"));
    EXPECT_FALSE(turretPiece.isLivingForTests());

    // Types without a trouble ignore hits between the thresholds.
    tank(1, {turret("Turret_Assembly")});
    EXPECT_FALSE(body().Breaker(500));
    EXPECT_TRUE(living("Tank/MainBody"));
}

// ---- The spread of a break -----------------------------------------------------------------------

TEST_F(DamageControl, ABreakSpreadsFromGunToTurretToBody) {
    const std::string a = "Tank/MainBody/Turret_Assembly/Turret_Base";
    const std::string b = "Tank/MainBody/Turret_Assembly2/Turret_Base";
    struct Case {
        const char* what;
        int turretNumber;
        std::vector<std::string> hits; // paths hit with a penetrating energy, in order
        bool firstTurretLiving, secondTurretLiving, tankDestroyed;
        int turretsLeft;
    } cases[] = {
        // One counted turret: its break destroys the tank, and that breaks the other turret too.
        {"cannon breaks the only counted turret", 1, {a + "/Cannon_Base/Cannon"}, false, false, true, 0},
        {"barrel breaks the only counted turret", 1, {a + "/Cannon_Base/Barrel_Base/Barrel"}, false, false, true, 0},
        {"armour on the turret passes the hit on", 1, {a + "/Turret/Turret_Armour"}, false, false, true, 0},
        {"two turrets: the first break is survived", 2, {a + "/Turret"}, false, true, false, 1},
        {"two turrets: the second break destroys", 2, {a + "/Turret", b + "/Cannon_Base/Cannon"}, false, false, true, 0},
        {"the main body itself", 2, {"Tank/MainBody"}, false, false, true, 2},
        {"armour on the body passes the hit on", 2, {"Tank/MainBody/Body_Armour"}, false, false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tank(c.turretNumber, {turret("Turret_Assembly"), turret("Turret_Assembly2")});
        for (const auto& path : c.hits) EXPECT_TRUE(piece(path)->Breaker(5000)) << path;
        EXPECT_EQ(body().Turret_Number, c.turretsLeft);
        EXPECT_EQ(destroyed(), c.tankDestroyed);
        frames(1);
        // A broken turret leaves the body as a loose body of its own, under the tank root.
        for (auto [path, alive] : {std::pair{std::string("Turret_Assembly"), c.firstTurretLiving},
                                   std::pair{std::string("Turret_Assembly2"), c.secondTurretLiving}}) {
            const bool stillMounted = obj("Tank/MainBody/" + path + "/Turret_Base") != nullptr;
            EXPECT_EQ(stillMounted, alive) << path;
        }
    }
}

TEST_F(DamageControl, ABrokenTurretStopsWhatItCarriesAndFallsOff) {
    tank(2, {turret("Turret_Assembly")});
    const std::string base = "Tank/MainBody/Turret_Assembly/Turret_Base";
    GameObject* turretBase = obj(base);
    Damage_Control_CS& cannon = *piece(base + "/Cannon_Base/Cannon");
    Damage_Control_CS& barrel = *piece(base + "/Cannon_Base/Barrel_Base/Barrel");
    GameObject* armour = obj(base + "/Turret/Turret_Armour");
    Turret_Horizontal_CS& turretTraverse = traverse(base);
    Cannon_Fire_CS& gun = firing(base + "/Cannon_Base");
    EXPECT_TRUE(cannon.Breaker(100));
    // The turret and its gun are stopped for good.
    EXPECT_TRUE(turretTraverse.removalPending());
    EXPECT_TRUE(gun.removalPending());
    // The handover from the gun and the linkage took the gun's pieces and the armour with them.
    EXPECT_TRUE(cannon.removalPending());
    EXPECT_TRUE(barrel.removalPending());
    EXPECT_TRUE(armour->removalPending());
    // A second penetrating hit on the gun in the same frame hands over again; the turret breaks once.
    EXPECT_TRUE(cannon.Breaker(100));
    EXPECT_EQ(body().Turret_Number, 1);
    frames(1);
    ASSERT_EQ(turretBase->parent(), obj("Tank"));
    Rigidbody* rb = turretBase->getComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_FLOAT_EQ(rb->Mass, 200.0f);
    EXPECT_EQ(turretBase->getComponent<Damage_Control_CS>(), nullptr);
    EXPECT_EQ(obj("Tank/Turret_Base/Turret")->getComponent<Damage_Control_CS>(), nullptr);

    // Without Coming_Off the turret stays where it is, and the damage effect lands on the body.
    tank(2, {turret("Turret_Assembly", R"(, "Coming_Off": false, "Damage_Effect_Object": "templates/wreck_fire.json")")});
    EXPECT_TRUE(piece(base + "/Turret")->Breaker(100));
    frames(1);
    EXPECT_NE(obj(base), nullptr);
    EXPECT_EQ(obj(base)->getComponent<Rigidbody>(), nullptr);
    GameObject* fire = obj("Tank/MainBody/Wreck_Fire");
    ASSERT_NE(fire, nullptr);
    EXPECT_LT(glm::length(fire->transform().position() - obj(base)->transform().position()), 1e-4f);
}

TEST_F(DamageControl, ChildTurrets) {
    const std::string base = "Tank/MainBody/Turret_Assembly/Turret_Base";
    const std::string child = base + "/Child_Assembly/Turret_Base";
    struct Case {
        const char* what;
        std::string hit;
        bool childPieceLiving, parentPieceLiving;
        int turretsLeft;
    } cases[] = {
        {"the child's break is not counted", child + "/Turret", false, true, 2},
        {"the parent's gun breaks the child too", base + "/Cannon_Base/Cannon", false, false, 1},
        {"a directly broken parent leaves the child's piece living", base + "/Turret", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tank(2, {turret("Turret_Assembly", "", turret("Child_Assembly"))});
        // The child turret's assembly announces it.
        scene().broadcastMessage(*obj(child), "Set_ChildTurret");
        Damage_Control_CS& childPiece = *piece(child + "/Turret");
        Damage_Control_CS& parentPiece = *piece(base + "/Turret");
        Turret_Horizontal_CS& childTraverse = traverse(child);
        EXPECT_TRUE(childPiece.isChildTurretForTests());
        EXPECT_FALSE(parentPiece.isChildTurretForTests());
        EXPECT_TRUE(piece(c.hit)->Breaker(5000));
        EXPECT_EQ(childPiece.isLivingForTests(), c.childPieceLiving);
        EXPECT_EQ(parentPiece.isLivingForTests(), c.parentPieceLiving);
        EXPECT_EQ(body().Turret_Number, c.turretsLeft);
        EXPECT_FALSE(destroyed());
        // Whatever broke the parent turret, the child's traverse was stopped with it.
        if (!c.parentPieceLiving) {
            EXPECT_TRUE(childTraverse.removalPending());
        }
    }
    // With Coming_Off the living child rides off on the loose parent turret.
    frames(1);
    EXPECT_NE(obj("Tank/Turret_Base/Child_Assembly/Turret_Base/Turret"), nullptr);
}

TEST_F(DamageControl, ADestroyedTankStopsEverythingAndBecomesAnObstacle) {
    tank(1, {turret("Turret_Assembly")});
    EXPECT_TRUE(body().Breaker(1000));
    EXPECT_TRUE(destroyed());
    EXPECT_EQ(obj("Tank")->getComponent<Break_Listener_Probe>()->mainBodyBroken, 1);
    EXPECT_TRUE(std::isinf(obj("Tank/MainBody/Wheel_L")->getComponent<Rigidbody>()->Angular_Drag));
    EXPECT_TRUE(obj("Tank/MainBody/Body_Armour")->removalPending());
    EXPECT_FALSE(obj("Tank/Turret_Base/Turret/Turret_Armour")->getComponent<MeshRenderer>()->enabled());
    // A second hit in the same step breaks nothing again.
    EXPECT_TRUE(body().Breaker(1000));
    EXPECT_EQ(obj("Tank")->getComponent<Break_Listener_Probe>()->mainBodyBroken, 1);
    const NavObstacle* obstacle = obj("Tank/MainBody")->getComponent<NavObstacle>();
    ASSERT_NE(obstacle, nullptr);
    EXPECT_TRUE(obstacle->Carve);
    EXPECT_FLOAT_EQ(obstacle->Move_Threshold, 1.0f);
    EXPECT_EQ(obstacle->Size, Vec3(3, 1, 5));
    Rigidbody* rb = obj("Tank/MainBody")->getComponent<Rigidbody>();
    EXPECT_EQ(rb->Constraints, 126); // released only after a physics step
    frames(2);
    EXPECT_EQ(rb->Constraints, 0);
    EXPECT_EQ(piece("Tank/MainBody"), nullptr);
    EXPECT_NE(obj("Tank/Turret_Base"), nullptr); // the turret fell off
}

TEST_F(DamageControl, ThePlayersBodyInTheEndlessMode) {
    struct Case {
        int endless;
        const char* tag;
        bool logsHealth, breaks;
    } cases[] = {
        {0, "PlayerBody", true, true}, // health: Durability 1000 + Sub_Durability 10
        {1, "PlayerBody", false, false},
        {1, "Untagged", false, true},
        {0, "Untagged", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "endless " << c.endless << ", " << c.tag);
        engine.store().setInt("endless", c.endless);
        logs.clear();
        tank(1, {turret("Turret_Assembly")}, c.tag);
        EXPECT_EQ(hasLine("heaalth1010"), c.logsHealth);
        EXPECT_EQ(body().Breaker(1e30f), c.breaks);
        EXPECT_EQ(destroyed(), c.breaks);
        // Nor does the endless player's tank die of its last turret: the turret is lost, the tank lives.
        tank(1, {turret("Turret_Assembly")}, c.tag);
        EXPECT_TRUE(piece("Tank/MainBody/Turret_Assembly/Turret_Base/Turret")->Breaker(1e30f));
        EXPECT_EQ(body().Turret_Number, 0);
        EXPECT_EQ(destroyed(), c.breaks);
        EXPECT_EQ(obj("Tank")->getComponent<Break_Listener_Probe>()->mainBodyBroken, c.breaks ? 1 : 0);
    }
    // A large health is written out in full.
    engine.store().setInt("endless", 0);
    logs.clear();
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Hull", "tag": "PlayerBody", "components": [
        {"type": "Damage_Control_CS", "Type": 5, "Durability": 1500000, "Sub_Durability": 250000}]}]})"));
    frames(1);
    EXPECT_TRUE(hasLine("heaalth1750000"));

    // A troubled piece of the endless player's tank still gets its trouble.
    engine.store().setInt("endless", 1);
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Gun", "components": [{"type": "Cannon_Fire_CS"}],
        "children": [{"name": "Cannon", "tag": "PlayerBody", "components": [
        {"type": "Damage_Control_CS", "Type": 3, "Durability": 100, "Sub_Durability": 50}]}]}]})"));
    frames(1);
    EXPECT_FALSE(piece("Gun/Cannon")->Breaker(1e30f));
    EXPECT_TRUE(firing("Gun").isTroubleForTests());
}

// ---- Tracks and wheels ---------------------------------------------------------------------------

TEST_F(DamageControl, ABrokenTrackFallsApartOnItsSideOnly) {
    struct Case {
        const char* what;
        std::string hit;
        bool byJoint;
        int startBreaking;
    } cases[] = {
        {"a track piece is penetrated", "Tank/MainBody/Track_L0", false, 0},
        {"a track piece's joint breaks", "Tank/MainBody/Track_L1", true, 0},
        {"a track collider is penetrated", "Tank/MainBody/Collider_L", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tank(1, {});
        EXPECT_EQ(piece("Tank/MainBody/Collider_L")->Direction, 0); // from its position left of the centre
        EXPECT_EQ(piece("Tank/MainBody/Collider_R")->Direction, 1);
        EXPECT_TRUE(obj("Tank/MainBody/Collider_L")->getComponent<BoxCollider>()->Is_Trigger);
        EXPECT_FALSE(obj("Tank/MainBody/Collider_L")->getComponent<MeshRenderer>()->enabled());
        GameObject* l0 = obj("Tank/MainBody/Track_L0");
        GameObject* l1 = obj("Tank/MainBody/Track_L1");
        if (c.byJoint) static_cast<Component*>(piece(c.hit))->onJointBreak(1.0f);
        else EXPECT_TRUE(piece(c.hit)->Breaker(10));
        EXPECT_EQ(obj("Tank")->getComponent<Break_Listener_Probe>()->tracks, std::vector<int>{0});
        EXPECT_EQ(obj("Tank/MainBody/Static_Track_L")->getComponent<Break_Listener_Probe>()->startBreaking,
                  c.startBreaking);
        frames(1);
        EXPECT_EQ(l0->parent(), nullptr);
        EXPECT_EQ(l1->parent(), nullptr);
        EXPECT_EQ(obj("Tank/MainBody/Collider_L"), nullptr);
        EXPECT_TRUE(living("Tank/MainBody/Track_R0"));
        EXPECT_TRUE(living("Tank/MainBody/Collider_R"));
        step(20.1);
        EXPECT_EQ(obj("Track_L0"), nullptr);
        EXPECT_EQ(obj("Track_L1"), nullptr);
        EXPECT_NE(obj("Tank/MainBody/Track_R0"), nullptr);
    }
}

TEST_F(DamageControl, ABrokenWheelComesLooseAndIsGoneTwentySecondsLater) {
    for (bool meshColliders : {false, true}) {
        SCOPED_TRACE(meshColliders ? "with mesh colliders" : "with its sphere only");
        tank(1, {});
        if (meshColliders) {
            auto* m = obj("Tank/MainBody/Wheel_L")->addComponent<MeshCollider>();
            m->Convex = true;
            m->Vertices = {{0, 0.3f, 0}, {0.3f, 0, 0}, {0, 0, 0.3f}, {-0.3f, -0.3f, -0.3f}};
            m->setEnabled(false);
        }
        EXPECT_TRUE(piece("Tank/MainBody/Wheel_L")->Breaker(10));
        frames(1);
        GameObject* wheel = obj("Wheel_L");
        ASSERT_NE(wheel, nullptr);
        EXPECT_EQ(wheel->parent(), nullptr);
        EXPECT_EQ(wheel->layer(), 0);
        EXPECT_EQ(wheel->getComponent<HingeJoint>(), nullptr);
        EXPECT_EQ(wheel->getComponent<Drive_Wheel_CS>(), nullptr);
        EXPECT_EQ(wheel->getComponent<Stabilizer_CS>(), nullptr);
        // The loose wheel rolls on its real shape where it has one.
        EXPECT_EQ(wheel->getComponent<SphereCollider>() == nullptr, meshColliders);
        if (meshColliders) {
            EXPECT_TRUE(wheel->getComponent<MeshCollider>()->enabled());
        }
        EXPECT_FLOAT_EQ(wheel->getComponent<Rigidbody>()->Angular_Drag, 0.05f);
        step(19.5);
        EXPECT_NE(obj("Wheel_L"), nullptr);
        step(0.6);
        EXPECT_EQ(obj("Wheel_L"), nullptr);
    }
}

} // namespace
