// The Test Field's scripted battle played headless from the greeting to its "success" event with
// scripted input only, as a player plays it: tank 1 is driven into the marked square, which calls the
// barrage onto the 50 m target; then the player takes a mouse tank, turns the chase camera towards
// each enemy, locks the gun onto it with the middle button where it shows on the screen and holds the
// fire key: the target, then the two raiders, then the patrol, which fight back.

#include "support/HeadlessFixture.h"

#include "ai/AI_CS.h"
#include "framework/MainBody_Setting_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "platform/core/Scene.h"
#include "platform/core/WindowHooks.h"
#include "platform/render/Camera.h"
#include "platform/ui/Widgets.h"
#include "scenario/Event_Controller_CS.h"

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

constexpr double kDt = 0.02;

class TestFieldDemo : public testing_support::HeadlessFixture {
protected:
    /// A text widget's words while it shows.
    std::string shown(const char* path) {
        const Text* t = scene().find(path)->getComponent<Text>();
        return t->Color.a > 0.0f ? t->Content : "";
    }
    std::string message() { return shown("HUD/Battle/Message"); }

    /// One frame, with the input events queued for it (a script replaces the one before, so a frame's
    /// events go in one).
    void frame() {
        if (!pending.empty()) script(pending);
        pending.clear();
        frames(1, kDt);
        watch();
    }
    void send(const std::string& event) { pending += "0 " + event + "\n"; }
    void press(const std::string& key) {
        send("key_down " + key);
        frame();
        send("key_up " + key);
        frame();
    }
    /// Runs until the message on screen is `text`, for at most `seconds`; true when it showed.
    bool runUntilMessage(const std::string& text, double seconds) {
        for (double t = 0; t < seconds; t += kDt) {
            frame();
            if (message() == text) return true;
        }
        return false;
    }

    static bool alive(const GameObject* tank) { return tank && !tank->compareTag("Finish"); }
    static GameObject* body(GameObject* tank) {
        auto* b = tank ? tank->getComponentInChildren<MainBody_Setting_CS>() : nullptr;
        return b ? &b->gameObject() : nullptr;
    }

    /// What the player sees each frame: a hostile destroyed by the player's own shell shows
    /// "DESTROYED" by the aim as it goes; an AI's line in the list says when it attacks.
    void watch() {
        for (const char* name : kHostiles) {
            GameObject* tank = scene().find(name);
            if (tank && !alive(tank) && !downBy.count(name)) downBy[name] = shown("HUD/Guide/Hit_Text");
        }
        for (int i = 1; i <= 5; ++i) {
            const std::string line = shown(("HUD/Battle/AI_States/State_" + std::to_string(i)).c_str());
            if (line.find(" = Attack") != std::string::npos) attacked.insert(line.substr(0, line.find(" = ")));
        }
    }

    /// The player's tank: the first of the mouse tanks not destroyed for good. A destroyed one with
    /// respawns left comes back with Return; the next is taken with its number key.
    GameObject* myTank() {
        while (mine < std::size(kMouseTanks)) {
            GameObject* me = scene().find(kMouseTanks[mine].name);
            if (alive(me) && body(me)) return me;
            const auto* id = me ? me->getComponent<Tank_ID_Control_CS>() : nullptr;
            if (id && id->Is_Current && id->ReSpawn_Times > 0) {
                press("return");
            } else if (++mine < std::size(kMouseTanks)) {
                press(kMouseTanks[mine].key);
            }
        }
        return nullptr;
    }

    /// Fights until every tank named is destroyed, for at most `seconds`; true when they are. The
    /// player watches the nearest living one: while it is not in the middle of the view the on-screen
    /// stick orbits the chase camera towards it, and once a second, where it shows on the screen, the
    /// middle button locks the gun onto its hull. The fire key stays held: the gun fires whenever it
    /// is loaded and on target.
    bool fight(const std::vector<std::string>& enemies, double seconds) {
        send("key_down y");
        double nextAim = 0;
        for (double t = 0; t < seconds; t += kDt) {
            GameObject* me = myTank();
            if (!me) break;
            GameObject* target = nullptr;
            float best = 1e9f;
            for (const std::string& name : enemies) {
                GameObject* e = scene().find(name);
                GameObject* eb = body(e);
                if (!alive(e) || !eb) continue;
                const float d = glm::distance(eb->transform().position(), body(me)->transform().position());
                if (d < best) best = d, target = eb;
            }
            if (!target) break;
            const Camera* cam = Camera::main(scene());
            if (!cam) break;
            const float w = screen().width, h = screen().height;
            const Vec3 p = cam->worldToScreenPoint(target->transform().position() + Vec3(0, 0.1f, 0));
            float side = p.x < w * 0.25f ? -1.0f : (p.x > w * 0.75f ? 1.0f : 0.0f);
            if (p.z <= 0) side = p.x > w / 2 ? -1.0f : 1.0f; // behind the camera the projection is mirrored
            orbit(side * 0.5f);
            if (t >= nextAim && p.z > 0 && p.x > 20 && p.x < w - 20 && p.y > 20 && p.y < h - 20) {
                nextAim = t + 1.0;
                send("pointer " + std::to_string(p.x) + " " + std::to_string(p.y));
                send("mouse_down 2");
                frame();
                send("mouse_up 2");
            }
            frame();
        }
        orbit(0);
        send("key_up y");
        frame();
        for (const std::string& name : enemies)
            if (alive(scene().find(name))) return false;
        return true;
    }
    void orbit(float rate) {
        if (rate == orbitRate) return;
        orbitRate = rate;
        send("screen_axis Horizontal " + std::to_string(rate));
    }

    struct MouseTank {
        const char* name;
        const char* key;
    };
    static constexpr MouseTank kMouseTanks[] = {{"Tank_2", "2"}, {"Tank_4", "4"}, {"Tank_5", "5"}};
    static constexpr const char* kHostiles[] = {"Target_50", "Raider_1", "Raider_2", "Patrol_1", "Patrol_2",
                                                "Patrol_3"};
    size_t mine = 0;
    float orbitRate = 0;
    std::string pending;
    std::map<std::string, std::string> downBy; // hostile -> the hit text as it went
    std::set<std::string> attacked;            // names whose line showed " = Attack"
};

TEST_F(TestFieldDemo, PlaysFromTheGreetingToSuccess) {
    ASSERT_TRUE(engine.loadSceneNow("Test Field"));
    EXPECT_TRUE(runUntilMessage("Welcome, commander! Drive into the marked square ahead.", 3.0));

    // Tank 1 drives into the square: the barrage falls round the target, 18 m on.
    send("key_down w");
    EXPECT_TRUE(runUntilMessage("Artillery on the way! Then finish off the target 50 m ahead.", 8.0));
    send("key_up w");
    EXPECT_EQ(scene().find("Call_Artillery"), nullptr);
    const Vec3 aim = body(scene().find("Target_50"))->transform().position();
    std::set<std::pair<uint32_t, uint32_t>> shells;
    for (double t = 0; t < 12.0; t += kDt) {
        frame();
        scene().forEachObject([&](GameObject& g) {
            if (g.name() != "Artillery_Shell" || !shells.insert({g.handle().index, g.handle().generation}).second)
                return;
            const Vec3 p = g.transform().position();
            EXPECT_LE(glm::length(Vec2(p.x - aim.x, p.z - aim.z)), 4.3f) << "a shell falls within 3 m each way";
            EXPECT_GT(p.y, aim.y + 55.0f);
        });
    }
    EXPECT_EQ(shells.size(), 8u);
    EXPECT_TRUE(alive(scene().find("Target_50"))) << "the barrage leaves the target to the player";

    // The player takes the mouse tank and its chase camera.
    press("2");
    press("tab");
    EXPECT_TRUE(fight({"Target_50"}, 30.0));
    EXPECT_TRUE(runUntilMessage("Target destroyed. Enemy reinforcements from the north!", 5.0));
    EXPECT_EQ(scene().find("Zone_Cleared/Strip_North"), nullptr) << "the square's marking has gone";
    for (double t = 0; t < 4.0; t += kDt) frame();
    for (const char* raider : {"Raider_1", "Raider_2"}) {
        ASSERT_NE(scene().find(raider), nullptr);
        EXPECT_EQ(scene().find(raider)->getComponent<Event_Controller_CS>(), nullptr) << raider << " has spawned";
        EXPECT_NE(scene().find(raider)->getComponentInChildren<AI_CS>(), nullptr) << raider;
    }
    EXPECT_EQ(shown("HUD/Battle/AI_States/State_4").rfind("Raider 1 = ", 0), 0u);

    EXPECT_TRUE(fight({"Raider_1", "Raider_2"}, 120.0));
    EXPECT_TRUE(runUntilMessage("Reinforcements down. The enemy patrol is attacking!", 3.0));
    EXPECT_EQ(shown("HUD/Battle/AI_States/State_4"), "Raider 1 = Dead");
    const auto* patrolAI = scene().find("Patrol_1")->getComponentInChildren<AI_CS>();
    ASSERT_NE(patrolAI, nullptr);
    EXPECT_EQ(patrolAI->Visibility_Radius, 300.0f) << "the patrol is sent to attack";

    EXPECT_TRUE(fight({"Patrol_1", "Patrol_2", "Patrol_3"}, 180.0));
    EXPECT_EQ(scene().find("Guard"), nullptr) << "the guard withdraws";
    EXPECT_TRUE(runUntilMessage("Mission accomplished!", 3.0));
    EXPECT_EQ(scene().find("Outcome"), nullptr) << "the success event has fired";
    EXPECT_EQ(scene().find("Defeat"), nullptr) << "and the failure can no longer come";

    // The player's gun won each phase (a stray shell of the enemies' own may take one of theirs).
    auto byPlayer = [&](std::initializer_list<const char*> names) {
        int n = 0;
        for (const char* name : names) n += downBy[name] == "DESTROYED";
        return n;
    };
    EXPECT_EQ(byPlayer({"Target_50"}), 1);
    EXPECT_GE(byPlayer({"Raider_1", "Raider_2"}), 1);
    EXPECT_GE(byPlayer({"Patrol_1", "Patrol_2", "Patrol_3"}), 1);
    EXPECT_TRUE(attacked.count("Raider 1") || attacked.count("Raider 2")) << "the raiders fight back";
    EXPECT_TRUE(attacked.count("Patrol 1") || attacked.count("Patrol 2") || attacked.count("Patrol 3"))
        << "and so does the patrol";
    EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

} // namespace
