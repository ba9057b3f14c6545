// The builders in the running game, the wheels that grow to full size, wall blocks, and the
// conversion of a physical track belt's pieces to a static track.

#include "mobility/MobilityTestSupport.h"

#include "mobility/Running_Gear_Builders.h"
#include "mobility/Static_Track_CS.h"
#include "mobility/Static_Track_Setting_CS.h"
#include "mobility/Wall_Builder_Finishing_CS.h"
#include "mobility/Wheel_Resize_CS.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

// Loads small JSON scenes and checks what the builder components leave behind, some right after
// loading and some after a counted number of frames. Each test goes through build() or
// loadSceneText(), then finds objects by path and looks at which components, names and values
// remain. Removal is the common thread: a component that has done its work must be gone from its
// object, so pointers and references to it do not outlive that moment.
class Builders : public testing_support::MobilityFixture {};

// No frame is run here, so everything checked has happened by the time build() returns. The two
// children differ in Static_Flag: the gear's track belt is removed with the other builders, while
// the flagged belt keeps its component.
TEST_F(Builders, GearBuildersAreGoneBeforeTheFirstFrameAndAStaticBeltStays) {
    build(R"({"name": "Hull", "components": [{"type": "Rigidbody", "Mass": 100, "Use_Gravity": false}], "children": [
               {"name": "Gear", "rotation": [0, 0, 30], "components": [
                 {"type": "Create_RoadWheel_CS"}, {"type": "Create_SprocketWheel_CS"}, {"type": "Create_IdlerWheel_CS"},
                 {"type": "Create_SupportWheel_CS"}, {"type": "Create_RoadWheel_Type89_CS"},
                 {"type": "Create_SteeredWheel_CS"}, {"type": "Create_SwingBall_CS"}, {"type": "Create_TrackBelt_CS"}]},
               {"name": "Belt", "rotation": [0, 0, 30], "components": [{"type": "Create_TrackBelt_CS", "Static_Flag": true}]}]})");
    GameObject* gear = scene().find("Hull/Gear");
    EXPECT_EQ(gear->components().size(), 0u);
    EXPECT_NEAR(gear->transform().localEulerAngles().z, 30.0f, 1e-3f) << "removed builders change nothing";
    EXPECT_NE(scene().find("Hull/Belt")->getComponent<Create_TrackBelt_CS>(), nullptr);
    // The belt was loaded with a z angle of 30 like the gear, so 90 can only come from the builder
    // that stayed.
    EXPECT_NEAR(scene().find("Hull/Belt")->transform().localEulerAngles().z, 90.0f, 1e-3f);
    const auto& body = get<Rigidbody>("Hull");
    // The scene gives the hull neither drag nor constraints, so both values are set during
    // loading.
    EXPECT_FLOAT_EQ(body.Drag, 15.0f);
    EXPECT_EQ(body.Constraints, constraints::FreezePositionZ | constraints::FreezeRotation);
}

TEST_F(Builders, WheelGrowsToFullSizeOneStepAFrame) {
    // The frame counts fit a growth of 0.05 a frame: 0.3 / 0.05 = 6 and 0.5 / 0.05 = 10. A wheel
    // that starts at full size still needs one frame to lose its component.
    struct Case { float from; int frames; };
    const Case cases[] = {{0.7f, 6}, {1.0f, 1}, {0.5f, 10}};
    for (const Case& c : cases) {
        ASSERT_TRUE(loadSceneText(R"({"scene": "W", "objects": [{"name": "Wheel", "components": [
                                     {"type": "Wheel_Resize_CS", "ScaleDown_Size": )" + std::to_string(c.from) + "}]}]}"));
        GameObject* w = scene().find("Wheel");
        // Covers the frames before the last one. For the 1.0 case it runs zero times, which it
        // must, as the scale is already 1 there.
        for (int f = 1; f < c.frames; ++f) {
            frames(1);
            EXPECT_NE(w->getComponent<Wheel_Resize_CS>(), nullptr) << c.from << " frame " << f;
            EXPECT_NE(w->transform().localScale().x, 1.0f) << c.from << " frame " << f;
        }
        frames(1);
        EXPECT_FLOAT_EQ(w->transform().localScale().x, 1.0f) << c.from;
        EXPECT_EQ(w->getComponent<Wheel_Resize_CS>(), nullptr) << c.from << ": gone in frame " << c.frames;
    }
}

TEST_F(Builders, WallBlocksBecomeLooseBodiesUnlessTheyHaveOne) {
    build(R"({"name": "Wall", "components": [{"type": "Wall_Builder_CS"}], "children": [
               {"name": "Block", "components": [{"type": "BoxCollider"}, {"type": "Wall_Builder_Finishing_CS", "Mass": 25}]},
               {"name": "Heavy", "components": [{"type": "Rigidbody", "Mass": 80},
                                                {"type": "Wall_Builder_Finishing_CS", "Mass": 25}]}]})");
    // The added suffix marks a block that was given a body: it takes the Mass of 25 from the
    // finishing component, which is then gone.
    GameObject* made = scene().find("Wall/Block(Work)");
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->getComponent<Rigidbody>()->Mass, 25.0f);
    EXPECT_EQ(made->getComponent<Wall_Builder_Finishing_CS>(), nullptr);
    GameObject* heavy = scene().find("Wall/Heavy");
    ASSERT_NE(heavy, nullptr) << "a block with a body keeps its name";
    // The body's own 80 wins over the 25 of the finishing component.
    EXPECT_FLOAT_EQ(heavy->getComponent<Rigidbody>()->Mass, 80.0f);
    EXPECT_EQ(get<Wall_Builder_CS>("Wall").Parent_Transform.get(), scene().find("Wall"));
}

TEST_F(Builders, BeltPiecesFindTheirNeighboursAndConvertToStaticPieces) {
    // Six siblings are made in the order L_1 to L_3, then R_1 to R_3. The order and the count
    // matter, because neighbours are found from the number of children.
    std::string pieces;
    for (char side : {'L', 'R'})
        for (int i = 1; i <= 3; ++i)
            pieces += std::string(pieces.empty() ? "" : ",") + R"({"name": "TrackBelt_)" + side + "_" + std::to_string(i) +
                      R"(", "components": [{"type": "Rigidbody", "Use_Gravity": false}, {"type": "BoxCollider"},
                        {"type": "Damage_Control_CS", "Type": 6}, {"type": "Static_Track_Setting_CS"}],
                        "children": [{"name": "Bolt"}]})";
    build(R"({"name": "Belt", "children": [)" + pieces + "]}");
    auto& first = get<Static_Track_Setting_CS>("Belt/TrackBelt_L_1");
    auto& last = get<Static_Track_Setting_CS>("Belt/TrackBelt_L_3");
    EXPECT_EQ(first.frontForTests(), scene().find("Belt/TrackBelt_L_2"));
    // Six children make three pieces a side, so the piece behind number 1 is number 3, and the
    // piece in front of number 3 is number 1 again.
    EXPECT_EQ(first.rearForTests(), scene().find("Belt/TrackBelt_L_3")) << "half the parent's children";
    EXPECT_EQ(last.frontForTests(), scene().find("Belt/TrackBelt_L_1"));
    // The conversion is complete only after the next frame. From then on `first` must not be used,
    // because its component has left the object; the checks below fetch everything again by path.
    first.Set_Static_Track_Value();
    frames(1);
    GameObject* p = scene().find("Belt/TrackBelt_L_1");
    auto* track = p->getComponent<Static_Track_CS>();
    ASSERT_NE(track, nullptr);
    EXPECT_FALSE(track->enabled());
    EXPECT_EQ(track->Type, 0);
    EXPECT_EQ(track->Front_Transform.get(), scene().find("Belt/TrackBelt_L_2"));
    EXPECT_EQ(p->getComponent<Rigidbody>(), nullptr);
    EXPECT_EQ(p->getComponent<Static_Track_Setting_CS>(), nullptr);
    EXPECT_FALSE(p->getComponent<BoxCollider>()->enabled());
    EXPECT_TRUE(p->children().empty());
}

} // namespace
