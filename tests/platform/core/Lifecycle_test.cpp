// The call order of components, removal, activation and finding.

#include "support/HeadlessFixture.h"

#include "platform/core/Component.h"

#include <random>
#include <string>
#include <vector>

using namespace platform;

namespace {

std::vector<std::string>& events() {
    static std::vector<std::string> e;
    return e;
}

class Recorder : public Component {
public:
    std::string Label = "r";
    Ref<GameObject> Partner;
    std::string partnerNameAtAwake;

    static void describe(TypeInfo<Recorder>& t) {
        t.field("Label", &Recorder::Label);
        t.field("Partner", &Recorder::Partner);
        t.handler("Ping", &Recorder::Ping);
    }
    void awake() override {
        partnerNameAtAwake = Partner ? Partner->name() : "";
        log("awake");
    }
    void onEnable() override { log("enable"); }
    void start() override { log("start"); }
    void fixedUpdate() override { log("fixed"); }
    void update() override { log("update"); }
    void lateUpdate() override { log("late"); }
    void onDisable() override { log("disable"); }
    void onDestroy() override { log("destroy"); }
    void Ping() { log("ping"); }

private:
    void log(const char* what) { events().push_back(Label + ":" + what); }
};
TANKS_REGISTER_COMPONENT(Recorder)

/// Leaves its parent for the top level when it wakes, as a tank placed in a level set-up does.
class Leaver : public Component {
public:
    static void describe(TypeInfo<Leaver>&) {}
    void awake() override { transform().setParent(nullptr, true); }
};
TANKS_REGISTER_COMPONENT(Leaver)

/// Has no per-frame calls of its own.
class Quiet : public Component {
public:
    static void describe(TypeInfo<Quiet>&) {}
};
TANKS_REGISTER_COMPONENT(Quiet)

/// Makes two objects in its first late update and removes the second at once: both are new to every
/// per-frame loop, and the place emptied lies past the first one.
class LateSpawner : public Component {
public:
    static void describe(TypeInfo<LateSpawner>&) {}
    void lateUpdate() override {
        if (done_) return;
        done_ = true;
        scene().createObject("X").addComponent<Recorder>()->Label = "x";
        GameObject& y = scene().createObject("Y");
        y.addComponent<Recorder>()->Label = "y";
        scene().removeImmediate(y);
    }

private:
    bool done_ = false;
};
TANKS_REGISTER_COMPONENT(LateSpawner)

/// Needs two updates, then no more: its override calls the base's to leave the loop.
class Retiring : public Component {
public:
    int updates = 0;
    static void describe(TypeInfo<Retiring>&) {}
    void update() override {
        if (updates == 2) return Component::update();
        ++updates;
        events().push_back("retiring:update");
    }
    void lateUpdate() override { events().push_back("retiring:late"); }
};
TANKS_REGISTER_COMPONENT(Retiring)

/// Leaves the loop of late updates while it is sleepy and comes back when woken in its update.
class Napper : public Component {
public:
    std::string Label = "n";
    bool sleepy = false, wake = false;
    static void describe(TypeInfo<Napper>&) {}
    void update() override {
        if (!wake) return;
        wake = false;
        resumeLateUpdate();
    }
    void lateUpdate() override {
        if (sleepy) return Component::lateUpdate();
        events().push_back(Label + ":late");
    }
};
TANKS_REGISTER_COMPONENT(Napper)

class Lifecycle : public testing_support::HeadlessFixture {
protected:
    Lifecycle() { events().clear(); }
    int count(const std::string& e) const { return static_cast<int>(std::count(events().begin(), events().end(), e)); }
};

TEST_F(Lifecycle, FileBuiltSceneCallsInOrderWithReferencesResolvedBeforeAwake) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "A", "components": [{"type": "Recorder", "Label": "a", "Partner": "B"}]},
        {"name": "B", "components": [{"type": "Recorder", "Label": "b"}]}]})"));
    auto* a = scene().find("A")->getComponent<Recorder>();
    EXPECT_EQ(a->partnerNameAtAwake, "B");
    // Both awake before either enables, as the file is built as one batch.
    ASSERT_GE(events().size(), 4u);
    EXPECT_EQ(events()[0], "a:awake");
    EXPECT_EQ(events()[1], "a:enable");
    EXPECT_EQ(events()[2], "b:awake");
    engine.frame(0.02);
    const std::vector<std::string> frame(events().begin() + 4, events().end());
    const std::vector<std::string> expected = {"a:start", "b:start", "a:fixed", "b:fixed",
                                               "a:update", "b:update", "a:late", "b:late"};
    EXPECT_EQ(frame, expected);
}

TEST_F(Lifecycle, InactiveObjectsWakeWhenActivatedAndDisabledComponentsSkipFrames) {
    GameObject& o = scene().createObject("O");
    o.setActive(false);
    auto* r = o.addComponent<Recorder>();
    EXPECT_EQ(count("r:awake"), 0);
    o.setActive(true);
    EXPECT_EQ(count("r:awake"), 1);
    EXPECT_EQ(count("r:enable"), 1);
    frames(1);
    r->setEnabled(false);
    EXPECT_EQ(count("r:disable"), 1);
    const int updates = count("r:update");
    frames(3);
    EXPECT_EQ(count("r:update"), updates);
    r->setEnabled(true);
    frames(1);
    EXPECT_EQ(count("r:start"), 1) << "start runs once in a component's life";
    EXPECT_EQ(count("r:update"), updates + 1);
    // A child of an inactive parent is inactive in the hierarchy.
    GameObject& child = scene().createObject("C", &o);
    o.setActive(false);
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
}

// Activating a parent wakes every child, also when a child moves away while it wakes.
TEST_F(Lifecycle, ChildrenThatLeaveWhileTheyWakeSkipNoSibling) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Set", "active": false, "children": [
        {"name": "A", "components": [{"type": "Leaver"}, {"type": "Recorder", "Label": "a"}]},
        {"name": "B", "components": [{"type": "Leaver"}, {"type": "Recorder", "Label": "b"}]},
        {"name": "C", "components": [{"type": "Recorder", "Label": "c"}]}]}]})"));
    ASSERT_EQ(scene().roots().size(), 1u);
    scene().roots().front()->setActive(true);
    for (const char* name : {"A", "B"}) {
        GameObject* o = scene().find(name);
        ASSERT_NE(o, nullptr) << name << " is at the top level";
        EXPECT_TRUE(o->activeInHierarchy()) << name;
    }
    EXPECT_TRUE(scene().find("Set/C")->activeInHierarchy());
    for (const char* e : {"a:awake", "b:awake", "c:awake"}) EXPECT_EQ(count(e), 1) << e;
}

TEST_F(Lifecycle, RemovalWaitsForTheEndOfTheFrameAndReferencesGoAbsent) {
    GameObject& o = scene().createObject("O");
    GameObject& child = scene().createObject("Child", &o);
    auto* r = child.addComponent<Recorder>();
    Ref<Recorder> ref(r);
    Ref<GameObject> objRef(&o);
    scene().remove(o);
    // Still there for the rest of the frame, and still answering messages.
    EXPECT_TRUE(ref);
    EXPECT_EQ(scene().broadcastMessage(o, "Ping"), 1);
    scene().runEndOfFrame();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(objRef);
    EXPECT_EQ(count("r:disable"), 1);
    EXPECT_EQ(count("r:destroy"), 1);
    EXPECT_EQ(scene().find("O"), nullptr);
}

// The per-frame loops keep lists of whom to call. Through components that come, go at once or at
// the end of a frame, are switched off and on, and others that have no per-frame calls among them,
// every frame must call the live, enabled ones in the order they were made, each once.
TEST_F(Lifecycle, PerFrameCallsFollowTheComponentsThroughComingsAndGoings) {
    std::mt19937 rng(11);
    std::vector<Ref<Recorder>> made;
    for (int frame = 0; frame < 60; ++frame) {
        for (int k = 0, n = static_cast<int>(rng() % 4); k < n; ++k) {
            GameObject& o = scene().createObject("O");
            if (rng() % 2) o.addComponent<Quiet>();
            Recorder* r = o.addComponent<Recorder>();
            r->Label = std::to_string(made.size());
            if (rng() % 2) o.addComponent<Quiet>();
            made.emplace_back(r);
        }
        for (int k = 0; k < 2 && !made.empty(); ++k) {
            Recorder* r = made[rng() % made.size()].get();
            if (!r) continue;
            switch (rng() % 5) {
            case 0: scene().removeImmediate(r->gameObject()); break;
            case 1: scene().remove(r->gameObject()); break;
            case 2: scene().remove(*r); break;
            case 3: r->setEnabled(!r->enabled()); break;
            default: if (Quiet* q = r->gameObject().getComponent<Quiet>()) scene().removeImmediate(*q);
            }
        }
        std::vector<std::string> update, late;
        for (const Ref<Recorder>& ref : made) {
            if (const Recorder* r = ref.get(); r && r->enabled()) {
                update.push_back(r->Label + ":update");
                late.push_back(r->Label + ":late");
            }
        }
        events().clear();
        frames(1);
        std::vector<std::string> gotUpdate, gotLate;
        for (const std::string& e : events()) {
            if (e.ends_with(":update")) gotUpdate.push_back(e);
            if (e.ends_with(":late")) gotLate.push_back(e);
        }
        ASSERT_EQ(gotUpdate, update) << "frame " << frame;
        ASSERT_EQ(gotLate, late) << "frame " << frame;
    }
}

// The end of a frame closes up the emptied places from the first one on; the loops' lists must then
// take every component they have not looked at yet once, however far the first hole lies.
TEST_F(Lifecycle, ComponentsMadeAfterTheLoopsRanAreCalledOnceWhenAPlaceBeyondThemEmpties) {
    GameObject& a = scene().createObject("A");
    a.addComponent<Recorder>()->Label = "a";
    a.addComponent<LateSpawner>();
    frames(2); // made in the first, looked at by the loops in the second
    ASSERT_EQ(count("x:update"), 1);
    events().clear();
    frames(2);
    EXPECT_EQ(count("a:update"), 2);
    EXPECT_EQ(count("x:update"), 2);
    EXPECT_EQ(count("a:late"), 2);
    EXPECT_EQ(count("x:late"), 2);
    EXPECT_EQ(count("y:update"), 0);
}

TEST_F(Lifecycle, AComponentThatNeedsACallNoMoreLeavesThatLoopAlone) {
    GameObject& a = scene().createObject("A");
    a.addComponent<Recorder>()->Label = "a";
    Retiring* retiring = scene().createObject("B").addComponent<Retiring>();
    a.addComponent<Recorder>()->Label = "c";
    frames(3);
    // Switched off and on again it stays out: the call is left for good.
    retiring->setEnabled(false);
    retiring->setEnabled(true);
    events().clear();
    frames(2);
    const std::vector<std::string> frame = {"a:update", "c:update", "a:late", "retiring:late", "c:late"};
    std::vector<std::string> want = frame;
    want.insert(want.end(), frame.begin(), frame.end());
    std::erase_if(events(), [](const std::string& e) { return e.ends_with(":fixed"); });
    EXPECT_EQ(events(), want);
    EXPECT_EQ(retiring->updates, 2);
}

// Components leave the late loop and come back while others come and go: each that is in the loop
// is called once a frame, in the scene's order, from the frame it was woken in.
TEST_F(Lifecycle, AComponentThatLeftTheLateLoopComesBackInItsPlace) {
    std::mt19937 rng(5);
    std::vector<Ref<Napper>> made;
    std::vector<bool> out; // left the loop and not woken since
    for (int frame = 0; frame < 80; ++frame) {
        for (int k = 0, n = static_cast<int>(rng() % 3); k < n; ++k) {
            GameObject& o = scene().createObject("N");
            if (rng() % 2) o.addComponent<Quiet>();
            Napper* p = o.addComponent<Napper>();
            p->Label = std::to_string(made.size());
            made.emplace_back(p);
            out.push_back(false);
        }
        for (int k = 0; k < 6 && !made.empty(); ++k) {
            const size_t i = rng() % made.size();
            Napper* p = made[i].get();
            if (!p) continue;
            switch (rng() % 6) {
            case 0: scene().removeImmediate(p->gameObject()); break;
            case 1: scene().remove(p->gameObject()); break;
            case 2: p->sleepy = true; break;
            case 3: p->wake = true; break; // also where it never left: nothing changes
            default:
                p->sleepy = false;
                p->wake = true;
            }
        }
        std::vector<std::string> want;
        for (size_t i = 0; i < made.size(); ++i) {
            Napper* p = made[i].get();
            if (!p) continue;
            if (p->wake) out[i] = false;
            if (out[i]) continue;
            if (p->sleepy) out[i] = true;
            else want.push_back(p->Label + ":late");
        }
        events().clear();
        frames(1);
        std::vector<std::string> got;
        for (const std::string& e : events())
            if (e.ends_with(":late")) got.push_back(e);
        ASSERT_EQ(got, want) << "frame " << frame;
    }
}

TEST_F(Lifecycle, RemovalAtOnceAndAfterADelay) {
    GameObject& a = scene().createObject("A");
    Ref<GameObject> refA(&a);
    scene().removeImmediate(a);
    EXPECT_FALSE(refA);

    GameObject& b = scene().createObject("B");
    Ref<GameObject> refB(&b);
    scene().remove(b, 0.5f);
    step(0.4, 0.02);
    EXPECT_TRUE(refB);
    step(0.12, 0.02);
    EXPECT_FALSE(refB);

    // A component alone can go too; its object stays.
    GameObject& c = scene().createObject("C");
    Ref<Recorder> rc(c.addComponent<Recorder>());
    scene().remove(*rc);
    frames(1);
    EXPECT_FALSE(rc);
    EXPECT_EQ(c.components().size(), 0u);
}

TEST_F(Lifecycle, RemovalKeepsTheOrderOfTheSiblingsLeft) {
    // Roots and children alike, removed from the front, the middle and the back.
    GameObject& parent = scene().createObject("P");
    std::vector<GameObject*> roots, children;
    for (int i = 0; i < 5; ++i) {
        roots.push_back(&scene().createObject("R" + std::to_string(i)));
        children.push_back(&scene().createObject("C" + std::to_string(i), &parent));
    }
    for (int i : {0, 2, 4}) {
        scene().removeImmediate(*roots[static_cast<size_t>(i)]);
        scene().removeImmediate(*children[static_cast<size_t>(i)]);
    }
    auto names = [](const std::vector<GameObject*>& list) {
        std::string out;
        for (const GameObject* o : list) out += o->name() + " ";
        return out;
    };
    EXPECT_EQ(names(scene().roots()), "P R1 R3 ");
    EXPECT_EQ(names(parent.children()), "C1 C3 ");
}

TEST_F(Lifecycle, FindingByNamePathTagAndInTheTree) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "Tank", "tag": "Player", "children": [
            {"name": "Body", "layer": 11, "children": [
                {"name": "Turret", "components": [{"type": "Recorder"}]}]}]},
        {"name": "Hidden", "active": false}]})"));
    GameObject* turret = scene().find("Tank/Body/Turret");
    ASSERT_NE(turret, nullptr);
    EXPECT_EQ(scene().find("Turret"), turret);
    EXPECT_EQ(scene().find("Hidden"), nullptr) << "finding skips inactive objects";
    EXPECT_EQ(scene().findWithTag("Player")->name(), "Tank");
    EXPECT_EQ(&turret->topmost(), scene().find("Tank"));
    EXPECT_EQ(turret->path(), "Tank/Body/Turret");
    EXPECT_EQ(scene().find("Tank")->getComponentInChildren<Recorder>(), turret->getComponent<Recorder>());
    EXPECT_EQ(turret->getComponentInParent<Recorder>(), turret->getComponent<Recorder>());
    EXPECT_EQ(scene().find("Tank/Body")->getComponentInParent<Recorder>(), nullptr);
    EXPECT_EQ(scene().find("Tank")->transform().find("Body/Turret"), &turret->transform());
    EXPECT_EQ(scene().find("Tank/Body")->layer(), 11);
}

// The lists of a type are kept from one search to the next; every change must show in the next one.
TEST_F(Lifecycle, FindingByTypeFollowsAddedRemovedAndSwitchedComponents) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "A", "components": [{"type": "Recorder", "Label": "a"}]},
        {"name": "B", "components": [{"type": "Recorder", "Label": "b"}]}]})"));
    auto labels = [&](bool includeInactive) {
        std::vector<Recorder*> found;
        scene().findObjectsOfType(found, includeInactive);
        std::string s;
        for (const Recorder* r : found) s += r->Label;
        return s;
    };
    EXPECT_EQ(labels(false), "ab");
    scene().find("A")->getComponent<Recorder>()->setEnabled(false);
    EXPECT_EQ(labels(false), "b");
    EXPECT_EQ(labels(true), "ab");
    scene().find("B")->addComponent<Recorder>()->Label = "c";
    EXPECT_EQ(labels(true), "abc");
    scene().find("B")->setActive(false);
    EXPECT_EQ(labels(false), "");
    EXPECT_EQ(labels(true), "abc");
    scene().removeImmediate(*scene().find("A"));
    EXPECT_EQ(labels(true), "bc");
    frames(1); // the end of the frame closes the holes in the component list
    EXPECT_EQ(labels(true), "bc");
}

// The searches by tag and by type keep what they know between calls; after any mix of retagging,
// moving in the tree, hiding, adding and removing they must answer as a walk of the whole scene would.
TEST_F(Lifecycle, FindingByTagAndTypeAgreesWithAWalkOfTheSceneAfterEveryChange) {
    const char* tags[] = {"Untagged", "GameController", "MainCamera"};
    std::mt19937 rng(7);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    auto all = [&] {
        std::vector<GameObject*> objects;
        scene().forEachObject([&](GameObject& o) { objects.push_back(&o); });
        return objects;
    };
    auto holds = [](const GameObject& o, const GameObject& other) { return other.transform().isChildOf(o.transform()); };
    for (int i = 0; i < 6; ++i) scene().createObject("O" + std::to_string(i)).addComponent<Recorder>();
    for (int step = 0; step < 400; ++step) {
        std::vector<GameObject*> objects = all();
        GameObject& o = *objects[pick(objects.size())];
        switch (pick(8)) {
        case 0:
        case 1: o.setTag(tags[pick(3)]); break;
        case 2: o.setActive(!o.activeSelf()); break;
        case 3: {
            GameObject& to = *objects[pick(objects.size())];
            if (!holds(o, to)) o.transform().setParent(&to.transform());
            else o.transform().setParent(nullptr);
            break;
        }
        case 4: o.transform().setSiblingIndex(static_cast<int>(pick(4))); break;
        case 5: {
            GameObject& made = scene().createObject("N" + std::to_string(step), pick(2) ? &o : nullptr);
            made.setTag(tags[pick(3)]);
            if (pick(2)) made.addComponent<Recorder>();
            break;
        }
        case 6:
            if (objects.size() > 4) scene().removeImmediate(o);
            break;
        case 7:
            if (Recorder* r = o.getComponent<Recorder>(); r && pick(2)) scene().removeImmediate(*r);
            else o.addComponent<Recorder>();
            break;
        }
        if (step % 50 == 0) frames(1);
        for (const char* tag : tags) {
            std::vector<GameObject*> expected;
            for (GameObject* x : all())
                if (x->activeInHierarchy() && x->compareTag(tag)) expected.push_back(x);
            std::vector<GameObject*> found;
            scene().findAllWithTag(tag, found);
            ASSERT_EQ(found, expected) << "step " << step << ", tag " << tag;
            ASSERT_EQ(scene().findWithTag(tag), expected.empty() ? nullptr : expected.front()) << "step " << step;
        }
        for (bool inactive : {false, true}) {
            std::vector<Recorder*> expected;
            for (Component* c : scene().allComponents())
                if (auto* r = dynamic_cast<Recorder*>(c); r && (inactive || r->isActiveAndEnabled())) expected.push_back(r);
            std::vector<Recorder*> found;
            scene().findObjectsOfType(found, inactive);
            ASSERT_EQ(found, expected) << "step " << step;
        }
    }
}

TEST_F(Lifecycle, ReparentingKeepsTheWorldPose) {
    GameObject& parent = scene().createObject("P");
    parent.transform().setPose({10, 0, 5}, fromEuler(0, 90, 0));
    parent.transform().setLocalScale({2, 2, 2});
    GameObject& o = scene().createObject("O");
    o.transform().setPose({1, 2, 3}, fromEuler(0, 30, 0));
    o.transform().setParent(&parent.transform(), true);
    const Vec3 p = o.transform().position();
    EXPECT_NEAR(p.x, 1, 1e-4);
    EXPECT_NEAR(p.y, 2, 1e-4);
    EXPECT_NEAR(p.z, 3, 1e-4);
    EXPECT_NEAR(o.transform().eulerAngles().y, 30, 1e-3);
    // Moving the parent carries the child.
    parent.transform().setPosition({11, 0, 5});
    EXPECT_NEAR(o.transform().position().x, 2, 1e-4);
    // Without keeping the world pose the local pose stays.
    GameObject& q = scene().createObject("Q");
    q.transform().setLocalPosition({1, 0, 0});
    q.transform().setParent(&parent.transform(), false);
    EXPECT_NEAR(q.transform().position().z, 5 - 2, 1e-4); // local +X is world -Z under a 90 degree yaw
    // A parent below the object would make a cycle: refused.
    parent.transform().setParent(&q.transform());
    EXPECT_EQ(parent.parent(), nullptr);
}

TEST_F(Lifecycle, FrameTimeIsCappedScaledAndFeedsFixedSteps) {
    engine.frame(1.0); // a long frame counts as a third of a second
    EXPECT_NEAR(engine.time().deltaTime, 1.0 / 3.0, 1e-6);
    EXPECT_EQ(engine.time().fixedStepCount, 16);
    engine.setTimeScale(0.0f);
    const auto steps = engine.time().fixedStepCount;
    step(1.0);
    EXPECT_EQ(engine.time().fixedStepCount, steps) << "time scale 0 stops physics";
    engine.setTimeScale(2.0f);
    step(0.5, 0.02);
    EXPECT_EQ(engine.time().fixedStepCount, steps + 50);
    engine.setTimeScale(-1.0f);
    EXPECT_EQ(engine.time().timeScale, 2.0f);
    EXPECT_TRUE(logs.contains(LogLevel::Warning, "time scale"));
}

} // namespace
