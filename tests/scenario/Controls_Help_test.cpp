// The first-run guide in the Test Field: the help follows the current tank's input type, F1 hides
// and shows it, and the marker stands over the current tank while the scene camera has the view.

#include "scenario/GuideTestSupport.h"

#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/ui/RectTransform.h"
#include "scenario/Controls_Help_CS.h"

#include <algorithm>
#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

class ControlsHelp : public testing_support::GuideFixture {
protected:
    static size_t lines(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')) + 1; }
};

TEST_F(ControlsHelp, TheHelpFollowsTheCurrentTanksInputTypeAndF1HidesIt) {
    openTestField();
    struct Case {
        const char* key;
        const char* title;
        const char* oneKey; // a line only that input type has
        bool armed;         // the armoured car has no gun and no turret
    };
    const Case cases[] = {
        {"1", "Tank 1", "Z + arrows", true},
        {"2", "Tank 2", "Middle button", true},
        {"3", "Tank 3", "Left stick  or  WASD", false},
        {"5", "Tank 5", "Middle button", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        press(c.key);
        EXPECT_EQ(text("Help_Panel/Title").rfind(c.title, 0), 0u) << text("Help_Panel/Title");
        const std::string keys = text("Help_Panel/Keys");
        EXPECT_NE(keys.find(c.oneKey), std::string::npos) << keys;
        EXPECT_EQ(lines(keys), lines(text("Help_Panel/Actions"))) << "one action beside each key";
        EXPECT_EQ(text("Help_Panel/Actions").find("fire") != std::string::npos, c.armed);
        EXPECT_EQ(text("Tank_Marker/Label"), std::string("TANK ") + c.key);
    }
    EXPECT_NE(text("Help_Panel/Title").find("mouse"), std::string::npos);

    EXPECT_TRUE(shown("Help_Panel"));
    EXPECT_FALSE(shown("Help_Hint"));
    press("f1");
    EXPECT_FALSE(shown("Help_Panel"));
    EXPECT_TRUE(shown("Help_Hint")) << "the way back stays in sight";
    press("f1");
    EXPECT_TRUE(shown("Help_Panel"));

    // Every input type has its lines in pairs, and the common keys close the list.
    for (int type : {0, 1, 2, 3, 4, 5, 6, 10}) {
        std::string keys, actions;
        Controls_Help_CS::helpLines(type, 7, keys, actions);
        EXPECT_EQ(lines(keys), lines(actions)) << "input type " << type;
        EXPECT_EQ(keys.substr(keys.rfind('\n') + 1), "F1") << "input type " << type;
    }
    // A vehicle without a gun, a turret or a sight is told of none of them.
    std::string keys, actions;
    Controls_Help_CS::helpLines(4, Controls_Help_CS::Turret | Controls_Help_CS::Sight, keys, actions);
    EXPECT_EQ(actions.find("fire"), std::string::npos);
    EXPECT_NE(actions.find("lock the turret"), std::string::npos);
    Controls_Help_CS::helpLines(4, 0, keys, actions);
    EXPECT_EQ(actions.find("turret"), std::string::npos);
    EXPECT_EQ(actions.find("gun sight"), std::string::npos);
}

TEST_F(ControlsHelp, TheMarkerStandsOverTheCurrentTankWhileTheSceneCameraHasTheView) {
    openTestField();
    auto screenPointOf = [&](const char* tank) {
        const Camera* camera = Camera::main(scene());
        const Vec3 p = camera->worldToScreenPoint(scene().find(std::string(tank) + "/MainBody")->transform().position());
        return Vec2(p.x, p.y);
    };
    for (const char* key : {"1", "2"}) {
        press(key);
        ASSERT_TRUE(shown("Tank_Marker"));
        const std::string tank = std::string("Tank_") + key;
        const Vec2 marker = guide("Tank_Marker")->getComponent<RectTransform>()->screenPivot();
        const Vec2 own = screenPointOf(tank.c_str());
        EXPECT_NEAR(marker.x, own.x, 40.0f) << tank;
        EXPECT_GT(marker.y, own.y) << "above the tank";
        for (const char* other : {"Tank_1", "Tank_2", "Tank_3", "Tank_4", "Tank_5"}) {
            if (tank == other) continue;
            EXPECT_GT(std::abs(screenPointOf(other).x - marker.x), std::abs(own.x - marker.x)) << other;
        }
    }
    press("tab");
    EXPECT_FALSE(shown("Tank_Marker")) << "the chase camera is the tank's own view";
    press("tab");
    EXPECT_TRUE(shown("Tank_Marker"));
}

} // namespace
