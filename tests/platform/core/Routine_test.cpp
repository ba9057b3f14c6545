// Timed routines, delayed calls and routines started by name.

#include "support/HeadlessFixture.h"

#include "platform/core/Component.h"

#include <string>
#include <vector>

using namespace platform;

namespace {

// Its routines write to log or note the time around each wait, so a test can tell how far one has
// got from the size and order of the entries.
class Waiter : public Component {
public:
    std::vector<std::string> log;
    // Stays negative until a timed wait has ended, so a value below 0 means not resumed yet.
    double resumedAt = -1;
    int steps = 0;

    // Each kind of entry serves a different way in: startRoutine by name, invoke by name, and
    // sendMessage.
    static void describe(TypeInfo<Waiter>& t) {
        t.routine("Wait_Game", &Waiter::waitGame);
        t.method("Mark", &Waiter::mark);
        t.handler("Start_Counting", &Waiter::countSteps);
    }

    Routine waitGame(float seconds) {
        log.push_back("begin");
        co_await waitSeconds(seconds);
        resumedAt = time().time;
        log.push_back("end");
    }
    Routine waitReal(float seconds) {
        co_await waitRealSeconds(seconds);
        resumedAt = time().unscaledTime;
    }
    // Has no end of its own, and waits before counting, so steps holds the physics steps completed
    // since it was started.
    Routine countSteps() {
        for (;;) {
            co_await nextFixedStep();
            ++steps;
        }
    }
    Routine child() {
        log.push_back("child begin");
        co_await nextFrame();
        log.push_back("child end");
    }
    // Awaiting the child runs it at once up to its own first wait; the parent goes on in the same
    // frame in which the child ends.
    Routine parent() {
        log.push_back("parent begin");
        co_await child();
        log.push_back("parent end");
    }
    void mark() { log.push_back("mark"); }
};
TANKS_REGISTER_COMPONENT(Waiter)

class Routines : public testing_support::HeadlessFixture {
protected:
    Waiter& make() { return *scene().createObject("W").addComponent<Waiter>(); }
};

// Real time needed is the wait divided by the scale: 1 second takes 2 at scale 0.5 and 0.5 at
// scale 2. Each case looks 0.05 s before that moment and 0.01 s after it.
TEST_F(Routines, GameSecondsStretchWithTheTimeScaleAndStopAtZero) {
    struct Case { float scale, wait; double realBeforeResume; };
    const Case cases[] = {{1.0f, 1.0f, 1.0}, {0.5f, 1.0f, 2.0}, {2.0f, 1.0f, 0.5}};
    for (const Case& c : cases) {
        engine.newEmptyScene();
        engine.setTimeScale(c.scale);
        Waiter& w = make();
        w.startRoutine(w.waitGame(c.wait));
        EXPECT_EQ(w.log, std::vector<std::string>{"begin"}) << "a routine runs at once up to its first wait";
        step(c.realBeforeResume - 0.05, 0.01);
        EXPECT_EQ(w.log.size(), 1u) << "scale " << c.scale;
        step(0.06, 0.01);
        EXPECT_EQ(w.log.size(), 2u) << "scale " << c.scale;
    }
    engine.newEmptyScene();
    engine.setTimeScale(0.0f);
    Waiter& w = make();
    w.startRoutine(w.waitGame(0.1f));
    step(2.0);
    EXPECT_EQ(w.log.size(), 1u) << "a game-time wait never ends at time scale 0";
}

TEST_F(Routines, RealSecondsIgnoreTheTimeScale) {
    engine.setTimeScale(0.0f);
    Waiter& w = make();
    w.startRoutine(w.waitReal(0.5f));
    // With game time stopped, 0.45 s is short of the 0.5 s wait and the further 0.1 s passes it.
    step(0.45, 0.01);
    EXPECT_LT(w.resumedAt, 0);
    step(0.1, 0.01);
    EXPECT_GE(w.resumedAt, 0.5);
}

TEST_F(Routines, AZeroWaitResumesInTheNextFrameNotTheSameOne) {
    Waiter& w = make();
    w.startRoutine(w.waitGame(0.0f));
    EXPECT_EQ(w.log.size(), 1u);
    frames(1);
    EXPECT_EQ(w.log.size(), 2u);
}

TEST_F(Routines, StepWaitsFollowPhysicsStepsAndNestedRoutinesResumeTheParent) {
    Waiter& w = make();
    scene().sendMessage(w.gameObject(), "Start_Counting"); // a handler that returns a routine starts it
    step(1.0, 0.02);
    // One second holds 50 physics steps, so each is 0.02 s long.
    EXPECT_EQ(w.steps, 50);
    w.startRoutine(w.parent());
    EXPECT_EQ(w.log, (std::vector<std::string>{"parent begin", "child begin"}));
    frames(1);
    EXPECT_EQ(w.log, (std::vector<std::string>{"parent begin", "child begin", "child end", "parent end"}));
}

TEST_F(Routines, RoutinesEndWithTheirComponentOrObjectActivity) {
    Waiter& w = make();
    Ref<GameObject> obj(&w.gameObject());
    w.startRoutine(w.waitGame(0.5f));
    scene().remove(w);
    step(1.0);
    EXPECT_EQ(scene().routineCount(), 0u);

    Waiter& v = make();
    v.startRoutine(v.waitGame(0.5f));
    v.gameObject().setActive(false);
    step(1.0);
    // Activating the object again does not revive the routine: log keeps its single "begin" though
    // the 0.5 s have long passed.
    v.gameObject().setActive(true);
    step(1.0);
    EXPECT_EQ(v.log.size(), 1u) << "deactivating the object ends its routines";

    Waiter& u = make();
    u.startRoutine(u.waitGame(0.5f));
    u.stopAllRoutines();
    step(1.0);
    EXPECT_EQ(u.log.size(), 1u);
}

TEST_F(Routines, StartedByNameAndDelayedCalls) {
    Waiter& w = make();
    // The argument reaches waitGame as its seconds, so the routine is due at 0.25 s, inside the
    // 0.3 s stepped next.
    EXPECT_TRUE(w.startRoutine("Wait_Game", MessageArg(0.25f)));
    step(0.3, 0.01);
    EXPECT_EQ(w.log.back(), "end");
    EXPECT_FALSE(w.startRoutine("No_Such_Routine"));
    EXPECT_TRUE(logs.contains(LogLevel::Error, "no routine 'No_Such_Routine'"));

    // Due at 0.5 s, so "mark" must be absent after 0.45 s and present after 0.55 s.
    w.invoke("Mark", 0.5f);
    EXPECT_TRUE(w.isInvoking());
    step(0.45, 0.01);
    EXPECT_NE(w.log.back(), "mark");
    step(0.1, 0.01);
    EXPECT_EQ(w.log.back(), "mark");

    // A delayed call dies with its component.
    bool called = false;
    Waiter& v = make();
    // Stepping 0.5 s goes well past the 0.1 s delay, so called staying false shows that the call
    // was dropped, not merely still pending.
    v.invokeLater(0.1f, [&] { called = true; });
    scene().remove(v);
    step(0.5);
    EXPECT_FALSE(called);
}

} // namespace
