#pragma once
// Shared by the physics tests: a fixture that runs whole physics steps, and a component that records
// the physics calls its object receives.

#include "platform/physics/Collider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "support/HeadlessFixture.h"

#include <string>
#include <vector>

namespace testing_support {

/// Records the physics calls of its object as "enter:Other", "stay:Other", "exit:Other",
/// "trigger-enter:Other"..., "break".
class Physics_Probe : public platform::Component {
public:
    std::vector<std::string> calls;
    std::vector<platform::Collision> collisions;
    int breaks = 0;
    static void describe(platform::TypeInfo<Physics_Probe>&) {}

    void onCollisionEnter(const platform::Collision& c) override { record("enter", c); }
    void onCollisionStay(const platform::Collision& c) override { record("stay", c); }
    void onCollisionExit(const platform::Collision& c) override { record("exit", c); }
    void onTriggerEnter(platform::Collider& c) override { calls.push_back("trigger-enter:" + c.gameObject().name()); }
    void onTriggerStay(platform::Collider& c) override { calls.push_back("trigger-stay:" + c.gameObject().name()); }
    void onTriggerExit(platform::Collider& c) override { calls.push_back("trigger-exit:" + c.gameObject().name()); }
    void onJointBreak(float) override { ++breaks; }

    int count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }
    /// The calls with runs of the same call folded into one: "enter:G stay:G exit:G".
    std::string folded() const {
        std::string out;
        std::string last;
        for (const auto& c : calls) {
            if (c == last) continue;
            last = c;
            out += (out.empty() ? "" : " ") + c;
        }
        return out;
    }

private:
    void record(const char* what, const platform::Collision& c) {
        calls.push_back(std::string(what) + ":" + (c.other ? c.other->name() : "?"));
        collisions.push_back(c);
    }
};

class PhysicsFixture : public HeadlessFixture {
protected:
    static constexpr double kStep = 0.02;
    /// Runs `n` frames of exactly one physics step each.
    void steps(int n) { frames(n, kStep); }
    platform::PhysicsWorld& world() { return *scene().system<platform::PhysicsWorld>(); }
    platform::GameObject& object(const char* path) {
        platform::GameObject* o = scene().find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    template <class T> T& get(const char* path) {
        T* c = object(path).getComponent<T>();
        EXPECT_NE(c, nullptr) << path;
        return *c;
    }
};

} // namespace testing_support
