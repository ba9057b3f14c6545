// The Test Field's scripted battle played headless from the greeting to its "success" event: tank 1
// is driven into the marked square by scripted keys, the barrage it calls destroys the 50 m target,
// the raiders arrive, and the enemy tanks are then destroyed by hits on their hulls.

#include "support/HeadlessFixture.h"

#include "ai/AI_CS.h"
#include "damage/Damage_Control_CS.h"
#include "platform/core/Scene.h"
#include "platform/ui/Widgets.h"
#include "scenario/Event_Controller_CS.h"

#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

constexpr double kDt = 0.02;

class TestFieldDemo : public testing_support::HeadlessFixture {
protected:
    std::string message() {
        const Text* t = scene().find("HUD/Battle/Message")->getComponent<Text>();
        return t->Color.a > 0.0f ? t->Content : "";
    }
    /// Runs until the message on screen is `text`, for at most `seconds`; true when it showed.
    bool runUntilMessage(const std::string& text, double seconds) {
        for (double t = 0; t < seconds; t += kDt) {
            frames(1, kDt);
            if (message() == text) return true;
        }
        return false;
    }
    /// A penetrating hit on the hull of every tank below `root`, as a shell of enough energy makes.
    void destroy(const std::string& root) {
        GameObject* o = scene().find(root);
        ASSERT_NE(o, nullptr) << root;
        std::vector<Damage_Control_CS*> pieces;
        o->getComponentsInChildren(pieces);
        for (Damage_Control_CS* piece : pieces)
            if (piece->Type == 5) piece->Breaker(piece->Durability);
    }
};

TEST_F(TestFieldDemo, PlaysFromTheGreetingToSuccess) {
    ASSERT_TRUE(engine.loadSceneNow("Test Field"));
    EXPECT_TRUE(runUntilMessage("Welcome, commander! Drive into the marked square ahead.", 3.0));

    script("0 key_down w\n3.3 key_up w");
    EXPECT_TRUE(runUntilMessage("Artillery on the way! Watch the target 50 m ahead.", 8.0));
    EXPECT_EQ(scene().find("Call_Artillery"), nullptr);
    bool shellSeen = false;
    for (int i = 0; i < 150 && !shellSeen; ++i) {
        frames(1, kDt);
        scene().forEachObject([&](GameObject& g) { shellSeen = shellSeen || g.name() == "Artillery_Shell"; });
    }
    EXPECT_TRUE(shellSeen);

    EXPECT_TRUE(runUntilMessage("Target destroyed. Enemy reinforcements from the north!", 20.0))
        << "the barrage destroys the 50 m target";
    EXPECT_EQ(scene().find("Target_50")->tag(), "Finish");
    EXPECT_EQ(scene().find("Zone_Cleared/Strip_North"), nullptr) << "the square's marking has gone";
    frames(static_cast<int>(4.0 / kDt), kDt);
    for (const char* raider : {"Raider_1", "Raider_2"}) {
        ASSERT_NE(scene().find(raider), nullptr);
        EXPECT_EQ(scene().find(raider)->getComponent<Event_Controller_CS>(), nullptr) << raider << " has spawned";
        EXPECT_NE(scene().find(raider)->getComponentInChildren<AI_CS>(), nullptr) << raider;
        EXPECT_EQ(scene().find(raider)->tag(), "Untagged");
    }
    const Text* firstRaider = scene().find("HUD/Battle/AI_States/State_4")->getComponent<Text>();
    EXPECT_EQ(firstRaider->Content.rfind("Raider 1 = ", 0), 0u) << firstRaider->Content;

    destroy("Raider_1");
    destroy("Raider_2");
    EXPECT_TRUE(runUntilMessage("Reinforcements down. The enemy patrol is attacking!", 3.0));
    EXPECT_EQ(firstRaider->Content, "Raider 1 = Dead");
    const auto* patrolAI = scene().find("Patrol_1")->getComponentInChildren<AI_CS>();
    ASSERT_NE(patrolAI, nullptr);
    EXPECT_EQ(patrolAI->Visibility_Radius, 300.0f) << "the patrol is sent to attack";
    frames(static_cast<int>(4.0 / kDt), kDt);
    EXPECT_EQ(scene().find("Guard"), nullptr) << "the guard withdraws";

    for (const char* tank : {"Patrol_1", "Patrol_2", "Patrol_3"}) destroy(tank);
    EXPECT_TRUE(runUntilMessage("Mission accomplished!", 3.0));
    EXPECT_EQ(scene().find("Outcome"), nullptr) << "the success event has fired";
    EXPECT_EQ(scene().find("Defeat"), nullptr) << "and the failure can no longer come";
    EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

} // namespace
