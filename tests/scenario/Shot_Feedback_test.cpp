// What the current tank's shots did and what its gun holds: the outcome of a hit as the shell
// reports it, the text near the aim for the current tank's shells only, and the shell type and
// reload in the corner, played in the Test Field.

#include "support/HeadlessFixture.h"

#include "framework/Tank_ID_Control_CS.h"
#include "gunnery/Bullet_Control_CS.h"
#include "gunnery/Shot_Report.h"
#include "platform/ui/Widgets.h"
#include "scenario/Shot_Feedback_CS.h"

#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

class ShotFeedback : public testing_support::HeadlessFixture {
protected:
    void press(const std::string& key) {
        script("0 key_down " + key + "\n0.02 key_up " + key);
        frames(3);
    }
    std::string text(const char* path) {
        GameObject* o = scene().find(std::string("HUD/Guide/") + path);
        const Text* t = o ? o->getComponent<Text>() : nullptr;
        return t ? t->Content : "(none)";
    }
};

TEST_F(ShotFeedback, TheOutcomeOfAHitOnArmour) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "Controller", "components": [{"type": "Game_Controller_CS"}]},
        {"name": "Target", "components": [{"type": "Tank_ID_Control_CS", "Tank_ID": 0, "Relationship": 1,
                                           "Marker_Name": ""}],
         "children": [{"name": "MainBody", "children": [{"name": "Armour"}]}]},
        {"name": "Wall"},
        {"name": "Shooter"},
        {"name": "Shell", "components": [{"type": "Bullet_Control_CS", "Type": 0, "Delete_Time": 1000}]}]})"));
    frames(1);
    Shot_Reports& mailbox = Shot_Reports::of(scene());
    auto& shell = *scene().find("Shell")->getComponent<Bullet_Control_CS>();
    shell.shooter.reset(scene().find("Shooter"));
    GameObject& target = *scene().find("Target");
    struct Case {
        const char* name;
        const char* struck;
        bool wreckBefore, wreckAfter, penetrated;
        float angle; // between the velocity and the normal: 180 square on
        Shot_Outcome expected;
    };
    const Case cases[] = {
        {"the hull goes", "Target/MainBody/Armour", false, true, true, 180, Shot_Outcome::Destroyed},
        {"a piece goes", "Target/MainBody/Armour", false, false, true, 180, Shot_Outcome::Penetrated},
        {"into a wreck", "Target/MainBody/Armour", true, true, true, 180, Shot_Outcome::Penetrated},
        {"held, square on", "Target/MainBody/Armour", false, false, false, 180, Shot_Outcome::No_Penetration},
        {"held at 65 degrees", "Target/MainBody/Armour", false, false, false, 115, Shot_Outcome::No_Penetration},
        {"glanced at 70 degrees", "Target/MainBody/Armour", false, false, false, 110, Shot_Outcome::Ricochet},
        {"glanced, grazing", "Target/MainBody/Armour", false, false, false, 91, Shot_Outcome::Ricochet},
        {"armour outside a tank", "Wall", false, false, true, 180, Shot_Outcome::Penetrated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target.setTag(c.wreckBefore ? "Finish" : "Untagged");
        const Shot_Watch watch(shell, *scene().find(c.struck));
        target.setTag(c.wreckAfter ? "Finish" : "Untagged");
        watch.report(c.penetrated, c.angle);
        ASSERT_EQ(mailbox.reports.size(), 1u);
        EXPECT_EQ(mailbox.reports[0].outcome, c.expected);
        EXPECT_EQ(mailbox.reports[0].shooter.get(), scene().find("Shooter"));
        EXPECT_EQ(mailbox.reports[0].shellType, 0);
        mailbox.reports.clear();
    }
}

TEST_F(ShotFeedback, TheCurrentTanksShotAndGunAreShownInTheTestField) {
    ASSERT_TRUE(engine.loadSceneNow("Test Field"));
    frames(2);
    EXPECT_EQ(text("Hit_Text"), "");
    EXPECT_EQ(text("Gun_Panel/Shell").rfind("AP", 0), 0u);
    EXPECT_EQ(text("Gun_Panel/State"), "READY");

    // Tank 4 stands in line with the nearest target, 46 m ahead.
    press("4");
    step(1.5); // the hull settles on its springs and the gun comes level
    press("y");
    EXPECT_EQ(text("Gun_Panel/State").rfind("RELOADING", 0), 0u) << text("Gun_Panel/State");
    step(0.5);
    EXPECT_EQ(text("Hit_Text"), "DESTROYED");
    EXPECT_EQ(text("Hit_Shadow"), "DESTROYED");
    EXPECT_TRUE(scene().find("Target_50")->compareTag("Finish"));
    step(0.7);
    EXPECT_EQ(text("Gun_Panel/State"), "READY") << "the twin gun reloads in a second";
    step(1.0);
    EXPECT_EQ(text("Hit_Text"), "") << "the text goes after two seconds";
    press("v");
    EXPECT_EQ(text("Gun_Panel/Shell").rfind("HE", 0), 0u);

    // Another tank's shells tell the player nothing.
    Shot_Reports& mailbox = Shot_Reports::of(scene());
    Shot_Report other;
    other.outcome = Shot_Outcome::Ricochet;
    other.shooter.reset(scene().find("Tank_2"));
    mailbox.reports.push_back(other);
    frames(1);
    EXPECT_EQ(text("Hit_Text"), "");
    other.shooter.reset(scene().find("Tank_4"));
    mailbox.reports.push_back(other);
    frames(1);
    EXPECT_EQ(text("Hit_Text"), "RICOCHET");
}

} // namespace
