// The outcome of a hit as a shell reports it: destroyed only when the hit itself made the tank a
// wreck, a glancing hit that held is a ricochet, and the report names the tank that fired.

#include "support/HeadlessFixture.h"

#include "gunnery/Bullet_Control_CS.h"
#include "gunnery/Shot_Report.h"

using namespace platform;
using namespace Morvane::Drokka;

namespace {

// Checks how a hit is classed from the tank's state before and after it, from whether the armour
// was pierced and from the angle. A Shot_Watch is made before the hit and asked to report after
// it, and the report lands in the scene's Shot_Reports mailbox, which the test reads and empties
// for each case. The tag "Finish" on the tank's root object stands for a wreck.
class ShotReport : public testing_support::HeadlessFixture {};

TEST_F(ShotReport, TheOutcomeOfAHitOnArmour) {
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
    // Nothing fires this shell, so the test names the shooter that the reports must carry.
    shell.shooter.reset(scene().find("Shooter"));
    GameObject& target = *scene().find("Target");
    struct Case {
        const char* name;
        const char* struck;
        bool wreckBefore, wreckAfter, penetrated;
        float angle; // between the velocity and the normal: 180 square on
        Shot_Outcome expected;
    };
    // The deviation from square on is 180 minus the angle: 115 gives 65 degrees and still counts
    // as held, 110 gives 70 degrees and is a ricochet. A pierced tank that was a wreck already is
    // only penetrated, because this hit did not destroy it.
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
        // Must be made between the two tag changes: the outcome depends on the tank's state before
        // the hit, which can no longer be seen once the second tag is set.
        const Shot_Watch watch(shell, *scene().find(c.struck));
        target.setTag(c.wreckAfter ? "Finish" : "Untagged");
        watch.report(c.penetrated, c.angle);
        // Fatal, because the lines below index the first report.
        ASSERT_EQ(mailbox.reports.size(), 1u);
        EXPECT_EQ(mailbox.reports[0].outcome, c.expected);
        EXPECT_EQ(mailbox.reports[0].shooter.get(), scene().find("Shooter"));
        EXPECT_EQ(mailbox.reports[0].shellType, 0);
        // Without this the next case would find two reports and would read the old one first.
        mailbox.reports.clear();
    }
}

} // namespace
