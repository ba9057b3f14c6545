// The structure's bookkeeping (PhysicsOwners.cpp) works out again only what changed: which body each
// collider belongs to, the order of the bodies, which colliders reach a component that takes physics
// calls. With the cross-check on, every step also runs the walk over every record and counts where it
// would differ; churn of every kind must leave that count at 0, and the calls must reach the
// components they reached with the walk.

#include "PhysicsTestSupport.h"

#include "platform/physics/PhysicsInternal.h"

#include <random>

using namespace platform;

namespace {

using testing_support::Physics_Probe;
using testing_support::PhysicsFixture;

class PhysicsOwnersTest : public PhysicsFixture {
protected:
    bool load(const std::string& objects) {
        if (!loadSceneText(R"({"scene": "T", "objects": [)" + objects + "]}")) return false;
        world().impl().crossCheck = true;
        return true;
    }
    int misses() { return world().impl().crossCheckMisses; }
};

constexpr const char* kGround = R"({"name": "Ground", "position": [0, -0.5, 0], "components": [
    {"type": "BoxCollider", "Size": [40, 1, 40]}, {"type": "Physics_Probe"}]})";

// A hull with a skirt, a turret on a hinge with a gun below it, and a wheel on a hinge, as a tank is
// built.
void makeRig(Scene& scene, float x) {
    GameObject& hull = scene.createObject("Hull");
    hull.transform().setPosition({x, 1.0f, 0.0f});
    auto* hullBody = hull.addComponent<Rigidbody>();
    hullBody->Mass = 4.0f;
    hull.addComponent<BoxCollider>()->Size = {2.0f, 0.5f, 3.0f};
    GameObject& skirt = scene.createObject("Skirt", &hull);
    skirt.transform().setLocalPosition({0.0f, -0.3f, 0.0f});
    skirt.addComponent<BoxCollider>()->Size = {2.2f, 0.2f, 3.0f};
    GameObject& turret = scene.createObject("Turret", &hull);
    turret.transform().setLocalPosition({0.0f, 0.6f, 0.0f});
    turret.addComponent<Rigidbody>();
    turret.addComponent<SphereCollider>()->Radius = 0.4f;
    auto* hinge = turret.addComponent<HingeJoint>();
    hinge->Axis = {0.0f, 1.0f, 0.0f};
    hinge->Connected_Body.reset(hullBody);
    GameObject& gun = scene.createObject("Gun", &turret);
    gun.transform().setLocalPosition({0.0f, 0.0f, 1.0f});
    auto* barrel = gun.addComponent<CapsuleCollider>();
    barrel->Radius = 0.1f;
    barrel->Height = 1.5f;
    barrel->Direction = 2;
    GameObject& wheel = scene.createObject("Wheel", &hull);
    wheel.transform().setLocalPosition({1.2f, -0.4f, 0.0f});
    wheel.addComponent<Rigidbody>();
    wheel.addComponent<SphereCollider>()->Radius = 0.3f;
    wheel.addComponent<HingeJoint>()->Connected_Body.reset(hullBody);
}

TEST_F(PhysicsOwnersTest, ChurnOfEveryKindLeavesWhatTheWalkOverEveryRecordWouldLeave) {
    ASSERT_TRUE(load(kGround));
    for (int i = 0; i < 6; ++i) makeRig(scene(), -10.0f + 4.0f * static_cast<float>(i));
    steps(5);
    std::mt19937 rng(20261225);
    auto pick = [&](size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng() % static_cast<uint32_t>(n)); };
    constexpr int kKinds = 13;
    int done[kKinds] = {};
    for (int frame = 0; frame < 600; ++frame) {
        for (int op = static_cast<int>(pick(5)); op > 0; --op) {
            // What there is now, the ground first.
            std::vector<GameObject*> objects;
            std::vector<Collider*> colliders;
            std::vector<Rigidbody*> bodies;
            std::vector<HingeJoint*> hinges;
            std::vector<Physics_Probe*> probes;
            scene().forEachObject([&](GameObject& o) {
                if (o.removalPending()) return;
                objects.push_back(&o);
                for (const auto& c : o.components()) {
                    if (auto* x = dynamic_cast<Collider*>(c.get())) colliders.push_back(x);
                    if (auto* x = dynamic_cast<Rigidbody*>(c.get())) bodies.push_back(x);
                    if (auto* x = dynamic_cast<HingeJoint*>(c.get())) hinges.push_back(x);
                    if (auto* x = dynamic_cast<Physics_Probe*>(c.get())) probes.push_back(x);
                }
            });
            auto any = [&]() -> GameObject& { return *objects[1 + pick(objects.size() - 1)]; }; // not the ground
            const int kind = static_cast<int>(pick(kKinds));
            if (objects.size() < 2 && kind != 0 && kind != 1) continue;
            switch (kind) {
            case 0: { // a shell, some with a listener
                GameObject& s = scene().createObject("Shell");
                s.transform().setPosition({static_cast<float>(pick(16)) - 8.0f, 3.0f, 0.0f});
                s.addComponent<Rigidbody>();
                s.addComponent<SphereCollider>()->Radius = 0.2f;
                if (pick(2)) s.addComponent<Physics_Probe>();
                break;
            }
            case 1: makeRig(scene(), static_cast<float>(pick(16)) - 8.0f); break;
            case 2: // gone at the end of the frame, or at once
                if (pick(2)) scene().remove(any());
                else scene().removeImmediate(any());
                break;
            case 3: objects[pick(objects.size())]->addComponent<Physics_Probe>(); break; // a listener joins late
            case 4:
                if (probes.empty()) continue;
                if (pick(2)) scene().remove(*probes[pick(probes.size())]);
                else scene().removeImmediate(*probes[pick(probes.size())]);
                break;
            case 5:
                if (bodies.empty() || pick(3) == 0) any().addComponent<Rigidbody>();
                else if (Rigidbody* b = bodies[pick(bodies.size())]; pick(4) == 0) scene().removeImmediate(*b);
                else b->setEnabled(!b->enabled());
                break;
            case 6:
                if (colliders.size() < 2 || pick(3) == 0) any().addComponent<BoxCollider>();
                else if (Collider* c = colliders[1 + pick(colliders.size() - 1)]; pick(4) == 0) scene().removeImmediate(*c);
                else c->setEnabled(!c->enabled());
                break;
            case 7: {
                GameObject& o = any();
                o.setActive(!o.activeSelf());
                break;
            }
            case 8: { // moved under another object, or to the top
                GameObject& moved = any();
                moved.transform().setParent(pick(4) ? &any().transform() : nullptr, pick(2) != 0);
                break;
            }
            case 9:
                if (colliders.size() < 2) continue;
                colliders[1 + pick(colliders.size() - 1)]->Is_Trigger ^= true;
                break;
            case 10:
                if (hinges.empty()) continue;
                hinges[pick(hinges.size())]->Connected_Body.reset(pick(4) && !bodies.empty() ? bodies[pick(bodies.size())] : nullptr);
                break;
            case 11: world().raycast({0, 10, 0}, {0, -1, 0}); break; // the world brought up to date in the frame
            case 12: steps(1); break; // more than one step before the next edit
            }
            ++done[kind];
        }
        steps(1);
        ASSERT_EQ(misses(), 0) << "frame " << frame;
    }
    for (int k = 0; k < kKinds; ++k) EXPECT_GT(done[k], 50) << "edit " << k;
}

TEST_F(PhysicsOwnersTest, AListenerThatJoinsLateOrLeavesIsHeardFromTheNextStep) {
    ASSERT_TRUE(load(std::string(kGround) + R"(,
        {"name": "Hull", "position": [0, 0.5, 0], "components": [{"type": "Rigidbody"}],
         "children": [{"name": "Skirt", "components": [{"type": "BoxCollider"}]}]})"));
    steps(30); // resting
    Physics_Probe& late = *object("Hull").addComponent<Physics_Probe>();
    Physics_Probe& onSkirt = *object("Hull/Skirt").addComponent<Physics_Probe>();
    steps(2);
    EXPECT_EQ(late.folded(), "stay:Ground");
    EXPECT_EQ(onSkirt.folded(), "stay:Ground");
    // Gone from the ground's object: the ground still hears through its own probe, nothing else changes.
    auto& ground = get<Physics_Probe>("Ground");
    scene().removeImmediate(ground);
    late.calls.clear();
    steps(2);
    EXPECT_EQ(late.folded(), "stay:Ground");
    // Gone from both rig objects: the pair is no longer gathered, and back again it starts anew.
    scene().removeImmediate(late);
    scene().removeImmediate(onSkirt);
    steps(2);
    Physics_Probe& again = *object("Hull/Skirt").addComponent<Physics_Probe>();
    steps(2);
    EXPECT_EQ(again.folded(), "enter:Ground stay:Ground");
    EXPECT_EQ(misses(), 0);
}

TEST_F(PhysicsOwnersTest, ACollidersCallsFollowItToItsNewBody) {
    ASSERT_TRUE(load(R"({"name": "Zone", "components": [{"type": "BoxCollider", "Is_Trigger": true, "Size": [4, 4, 4]}]},
        {"name": "A", "components": [{"type": "Rigidbody", "Is_Kinematic": true}, {"type": "Physics_Probe"}],
         "children": [{"name": "Plate", "components": [{"type": "BoxCollider"}]}]},
        {"name": "B", "position": [10, 0, 0], "components": [{"type": "Rigidbody", "Is_Kinematic": true},
            {"type": "Physics_Probe"}]})"));
    steps(3);
    auto& a = get<Physics_Probe>("A");
    auto& b = get<Physics_Probe>("B");
    EXPECT_EQ(a.folded(), "trigger-enter:Zone trigger-stay:Zone");
    EXPECT_TRUE(b.calls.empty());
    // Moved under B where it is, the plate is B's: B's object hears it from the next step, A's no longer.
    object("A/Plate").transform().setParent(&object("B").transform());
    a.calls.clear();
    steps(3);
    EXPECT_EQ(b.count("trigger-stay:Zone"), 3) << b.folded();
    EXPECT_EQ(a.count("trigger-stay:Zone"), 0) << a.folded();
    // B's body disabled: the plate is scenery, which no trigger sees; enabled again, B hears it anew.
    get<Rigidbody>("B").setEnabled(false);
    b.calls.clear();
    steps(3);
    EXPECT_EQ(b.count("trigger-stay:Zone"), 0) << b.folded();
    get<Rigidbody>("B").setEnabled(true);
    steps(3);
    EXPECT_EQ(b.count("trigger-stay:Zone"), 2) << b.folded();
    EXPECT_EQ(misses(), 0);
}

} // namespace
