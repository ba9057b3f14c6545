// The coin wheel on the game's own "SpinWheel" scene.

#include "shell/Spin_Wheel.h"

#include "platform/store/KeyValueStore.h"
#include "platform/ui/Widgets.h"
#include "support/HeadlessFixture.h"

namespace {

// Plays one visit to the wheel from opening to leaving, comparing the stored coins before, during
// and after the spin. The steps build on each other, since the later checks need a wheel that has
// already paid.
class SpinWheelTest : public testing_support::HeadlessFixture {};

TEST_F(SpinWheelTest, OneSpinPaysTheRewardItStopsOnAndMarksTheFirstOpening) {
    engine.store().setInt("Coins", 100);
    ASSERT_TRUE(engine.loadSceneNow("SpinWheel"));
    frames(1);
    EXPECT_EQ(engine.store().getInt("first_time"), 1);
    auto& wheel = *scene().find("Wheel_Control")->getComponent<Spin_Wheel>();
    wheel.Spin();
    EXPECT_FALSE(wheel.Spin_Button->Interactable);
    step(1.0);
    EXPECT_EQ(wheel.result(), -1);
    EXPECT_EQ(engine.store().getInt("Coins"), 100) << "paid when the wheel stops";
    step(2.2);
    // Must end the test on failure, since -1 cast to size_t would index far outside Rewards.
    ASSERT_GE(wheel.result(), 0);
    const int reward = wheel.Rewards[static_cast<size_t>(wheel.result())];
    EXPECT_EQ(engine.store().getInt("Coins"), 100 + reward);
    EXPECT_EQ(wheel.Result_Text->Content, "+" + std::to_string(reward) + " coins!");
    wheel.Spin();
    // Longer than the 3.2 s the first spin was given, so a second payment would show.
    step(4);
    EXPECT_EQ(engine.store().getInt("Coins"), 100 + reward) << "one spin a visit";
    scene().find("Canvas/Back")->getComponent<platform::Button>()->click();
    frames(1);
    EXPECT_EQ(scene().name(), "MainMenu");
}

} // namespace
