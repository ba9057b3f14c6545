// What the current tank's shots did and what its gun holds, played in the Test Field: the text near
// the aim for the current tank's shells only, and the shell type and reload in the corner.

#include "scenario/GuideTestSupport.h"

#include "gunnery/Shot_Report.h"
#include "platform/core/WindowHooks.h"
#include "platform/ui/RectTransform.h"
#include "scenario/Shot_Feedback_CS.h"

#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

class ShotFeedback : public testing_support::GuideFixture {};

TEST_F(ShotFeedback, TheCurrentTanksShotAndGunAreShownInTheTestField) {
    openTestField();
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
    press("3");
    EXPECT_FALSE(shown("Gun_Panel")) << "the armoured car has no gun";
    press("4");
    EXPECT_TRUE(shown("Gun_Panel"));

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
    // Of one frame's reports the weightiest shows, whatever their order.
    Shot_Report held = other, broke = other;
    held.outcome = Shot_Outcome::No_Penetration;
    broke.outcome = Shot_Outcome::Penetrated;
    mailbox.reports = {held, broke, held};
    frames(1);
    EXPECT_EQ(text("Hit_Text"), "PENETRATED");

    // With the screen layer hidden nothing shows, and what was hit meanwhile is not shown later.
    step(2.1);
    GameObject& hud = *scene().find("HUD");
    hud.setActive(false);
    frames(1);
    EXPECT_FALSE(shown("Gun_Panel"));
    EXPECT_FALSE(shown("Hit_Text"));
    mailbox.reports = {broke};
    frames(1);
    hud.setActive(true);
    frames(1);
    EXPECT_TRUE(shown("Gun_Panel"));
    EXPECT_EQ(text("Hit_Text"), "");
}

TEST_F(ShotFeedback, TheHitTextStaysWholeOnTheScreenBesideAnAimNearAnEdge) {
    openTestField();
    GameObject* marker = scene().find("HUD/Aim_Marker");
    ASSERT_NE(marker, nullptr);
    marker->getComponent<Image>()->setEnabled(true); // tank 1 aims by hand: nothing else moves it
    const float w = screen().width, h = screen().height;
    struct Case {
        Vec2 aim;
        Vec2 expected; // where the text's centre goes: below the aim, or kept in
    };
    const RectTransform* rect = guide("Hit_Text")->getComponent<RectTransform>();
    const Vec2 half = rect->Size * 0.5f;
    for (const Case& c : {Case{{w * 0.5f, h * 0.5f}, {w * 0.5f, h * 0.5f - 34.0f}},
                          Case{{w - 3.0f, h * 0.6f}, {w - half.x, h * 0.6f - 34.0f}},
                          Case{{2.0f, 10.0f}, {half.x, half.y}}}) {
        marker->getComponent<RectTransform>()->setScreenPosition(c.aim);
        frames(1);
        const Vec2 at = rect->screenPivot();
        EXPECT_NEAR(at.x, c.expected.x, 0.5f) << c.aim.x << ", " << c.aim.y;
        EXPECT_NEAR(at.y, c.expected.y, 0.5f) << c.aim.x << ", " << c.aim.y;
    }
}

} // namespace
