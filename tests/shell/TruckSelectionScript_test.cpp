// The vehicle selection on the game's own "TruckSelection" scene: browsing, buying and picking.

#include "shell/TruckSelectionScript.h"

#include "platform/store/KeyValueStore.h"
#include "platform/ui/Widgets.h"
#include "support/HeadlessFixture.h"

namespace {

// Drives the selection screen through its button methods and checks the visible widgets against
// the stored values. Ownership is stored under each vehicle's object name, while coins and the
// picked index have keys of their own, so they survive a scene change although the screen's
// counter starts again at 0. Tests call open() first and fetch screen() again after a new load,
// because the old component belongs to the old scene.
class TruckSelectionTest : public testing_support::HeadlessFixture {
protected:
    // Coins go into the store before the load, so the screen already finds them when it starts.
    void open(int coins) {
        engine.store().setInt("Coins", coins);
        ASSERT_TRUE(engine.loadSceneNow("TruckSelection"));
        frames(2);
    }
    TruckSelectionScript& screen() { return *scene().find("Selection")->getComponent<TruckSelectionScript>(); }
    // An empty reference counts as not shown, so the checks need no null test of their own.
    bool shown(const platform::Ref<platform::GameObject>& o) { return o && o->activeSelf(); }
    int coins() { return engine.store().getInt("Coins"); }
};

TEST_F(TruckSelectionTest, FirstVisitUnlocksTheFirstVehicleAndShowsTheOthersPrices) {
    open(50);
    auto& s = screen();
    ASSERT_EQ(s.Trucks.size(), 3u);
    EXPECT_EQ(engine.store().getInt(s.Trucks[0]->name()), 1);
    EXPECT_TRUE(shown(s.NextBtn));
    EXPECT_FALSE(shown(s.LeftButton));
    EXPECT_EQ(s.CoinText->Content, "50");
    s.RightClickMethod();
    EXPECT_FALSE(shown(s.Trucks[0]));
    EXPECT_TRUE(shown(s.Trucks[1]));
    EXPECT_TRUE(shown(s.BuyBtn) && shown(s.LockImg) && shown(s.priceTag));
    EXPECT_FALSE(shown(s.NextBtn));
    EXPECT_EQ(s.LockInfo->Content, std::to_string(s.UnlockPrice[1]) + " Coins");
    s.RightClickMethod();
    EXPECT_FALSE(shown(s.RightButton)) << "the last vehicle hides the right arrow";
    s.RightClickMethod(); // a click past the end changes nothing
    EXPECT_EQ(s.counter, 2);
    s.LeftClickMethod();
    s.LeftClickMethod();
    EXPECT_EQ(s.counter, 0);
    EXPECT_FALSE(shown(s.LeftButton));
    EXPECT_TRUE(shown(s.RightButton));
}

TEST_F(TruckSelectionTest, TheDisplayedVehicleTurnsPointTwoDegreesAFrame) {
    open(50);
    const float before = screen().Trucks[0]->transform().localEulerAngles().y;
    frames(10);
    // Ten frames of 0.2 degrees give 2.0; taking the difference makes the starting angle
    // irrelevant.
    EXPECT_NEAR(screen().Trucks[0]->transform().localEulerAngles().y - before, 2.0f, 1e-3f);
}

TEST_F(TruckSelectionTest, APurchaseWithExactlyThePriceLeavesZeroCoins) {
    open(0);
    auto& s = screen();
    const int price = s.UnlockPrice[1];
    // The price can be read only once the scene is loaded, so the purse is filled after open();
    // the purchase goes by this amount, not by the 0 at opening.
    engine.store().setInt("Coins", price);
    s.RightClickMethod();
    s.UnlockGun();
    EXPECT_EQ(coins(), 0);
    EXPECT_EQ(engine.store().getInt(s.Trucks[1]->name()), 1);
    EXPECT_TRUE(shown(s.NextBtn));
    EXPECT_FALSE(shown(s.BuyBtn) || shown(s.LockImg) || shown(s.priceTag));
    frames(1);
    EXPECT_EQ(s.CoinText->Content, "0");
    // The main menu raises an empty purse to 50 when it opens.
    ASSERT_TRUE(engine.loadSceneNow("MainMenu"));
    EXPECT_EQ(coins(), 50);
}

TEST_F(TruckSelectionTest, TwoFailedPurchasesCloseTheDialogAtTheFirstOffPanel) {
    open(10);
    auto& s = screen();
    s.RightClickMethod();
    s.RightClickMethod();
    // First try at 0 s, second at 2 s: each starts its own five-second offPanel, due at 5 s and 7
    // s.
    s.UnlockGun();
    step(2);
    s.UnlockGun();
    EXPECT_TRUE(shown(s.InsufficientCashDialogue));
    EXPECT_EQ(coins(), 10) << "nothing is stored";
    EXPECT_EQ(engine.store().getInt(s.Trucks[2]->name()), 0);
    step(3.1);
    EXPECT_FALSE(shown(s.InsufficientCashDialogue)) << "the first offPanel, 5 s after the first try";
    s.InsufficientCashDialogue->setActive(true); // shown again by hand: the second offPanel closes it
    // 5.1 s have passed and this reaches 7.2 s, just beyond the second offPanel at 7 s.
    step(2.1);
    EXPECT_FALSE(shown(s.InsufficientCashDialogue));
}

TEST_F(TruckSelectionTest, SelectStoresTheIndexAndOpensTheNextSceneBackThePrevious) {
    open(500);
    auto& s = screen();
    s.RightClickMethod();
    s.UnlockGun();
    s.SelectButton();
    EXPECT_EQ(engine.store().getInt("Bike"), 1);
    EXPECT_TRUE(logs.contains(platform::LogLevel::Info, "Analytics: 'Tank_No' = '1'"));
    frames(1);
    EXPECT_EQ(scene().name(), "ModeSelection");
    EXPECT_EQ(scene().buildIndex(), 3);
    ASSERT_TRUE(engine.loadSceneNow("TruckSelection"));
    frames(1);
    // The store still holds Bike as 1 from the pick above, yet the screen does not resume there.
    EXPECT_EQ(screen().counter, 0) << "a new visit starts at the first vehicle";
    screen().BackBtn();
    frames(1);
    EXPECT_EQ(scene().name(), "MainMenu");
}

} // namespace
