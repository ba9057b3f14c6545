// The start-up scene: the consent question, the splash's defaults and the main menu six seconds later.

#include "shell/Splash.h"

#include "platform/store/KeyValueStore.h"
#include "support/HeadlessFixture.h"

namespace {

// Loads the start-up scene by its index 0 with different stored values and follows it towards the
// main menu. The consent answer in the store decides which panel appears, and the six seconds
// count only once the splash is shown. Values a test needs are written before loading, because the
// scene acts on them as it starts.
class SplashTest : public testing_support::HeadlessFixture {
protected:
    platform::KeyValueStore& store() { return engine.store(); }
};

TEST_F(SplashTest, FirstStartAsksForConsentThenOpensTheMainMenu) {
    ASSERT_TRUE(engine.loadSceneNow(0));
    frames(2);
    EXPECT_EQ(store().getInt("Coins"), 50);
    EXPECT_EQ(store().getFloat("Sounds"), 1.0f);
    ASSERT_NE(scene().find("Canvas/Consent_Panel"), nullptr);
    EXPECT_EQ(scene().find("Canvas/Splash_Panel"), nullptr);
    // Longer than the six-second splash, so a timer already running behind the question would have
    // changed the scene.
    step(10);
    EXPECT_EQ(scene().name(), "Startup") << "nothing moves on before the player answers";
    scene().find("Startup")->getComponent<Consent_Screen>()->Decline();
    EXPECT_EQ(store().getInt("ConsentAd"), 2);
    EXPECT_NE(scene().find("Canvas/Splash_Panel"), nullptr);
    step(5.9);
    EXPECT_EQ(scene().name(), "Startup");
    // 5.9 s and then 6.1 s after the answer bracket the six seconds.
    step(0.2);
    EXPECT_EQ(scene().name(), "MainMenu");
}

TEST_F(SplashTest, AnAnsweredQuestionIsNotAskedAgain) {
    store().setInt("ConsentAd", 1);
    ASSERT_TRUE(engine.loadSceneNow(0));
    frames(2);
    EXPECT_EQ(scene().find("Canvas/Consent_Panel"), nullptr);
    EXPECT_NE(scene().find("Canvas/Splash_Panel"), nullptr);
    step(6.1);
    EXPECT_EQ(scene().name(), "MainMenu");
}

// Defaults on every start: zero coins become 50, a sound level of exactly 0 becomes 1; others stay.
TEST_F(SplashTest, DefaultsOnEveryStart) {
    struct Case {
        int coins;
        float sounds;
        int coinsAfter;
        float soundsAfter;
    };
    // The last row holds near misses: a negative purse and a tiny sound level are not zero, so
    // both stay.
    const Case cases[] = {{0, 0.0f, 50, 1.0f}, {7, 0.25f, 7, 0.25f}, {-5, 0.001f, -5, 0.001f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coins);
        store().setInt("Coins", c.coins);
        store().setFloat("Sounds", c.sounds);
        ASSERT_TRUE(engine.loadSceneNow(0));
        frames(1);
        EXPECT_EQ(store().getInt("Coins"), c.coinsAfter);
        EXPECT_EQ(store().getFloat("Sounds"), c.soundsAfter);
    }
}

} // namespace
