#pragma once
// Shared by the mobility tests: a fixture that builds a small scene, tells its components their
// settings over the bus as a tank's identity would, and plays input from now on.

#include "support/HeadlessFixture.h"

#include "platform/input/Input.h"

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

class MobilityFixture : public HeadlessFixture {
protected:
    /// Builds the scene and runs one frame, so that every component has started.
    void build(const std::string& objectsJson) {
        ASSERT_TRUE(loadSceneText(R"({"scene": "Mobility", "objects": [)" + objectsJson + "]}"));
        frames(1);
    }
    /// The settings broadcast of a tank's identity, to the tree of `root`.
    void tell(const char* root, int inputType, int turnType = 0, int tankID = 1, int currentID = 1) {
        platform::GameObject* o = scene().find(root);
        ASSERT_NE(o, nullptr) << root;
        scene().broadcastMessage(*o, "Set_Input_Type", inputType);
        scene().broadcastMessage(*o, "Set_Turn_Type", turnType);
        scene().broadcastMessage(*o, "Set_Tank_ID", tankID);
        scene().broadcastMessage(*o, "Receive_Current_ID", currentID);
    }
    /// Input events that count from the next frame on, in order.
    void input(const std::vector<std::string>& events) {
        std::ostringstream s;
        for (const auto& e : events) s << engine.time().unscaledTime + 0.001 << " " << e << "\n";
        ASSERT_TRUE(engine.service<platform::Input>()->loadScriptText(s.str(), "test.txt"));
    }
    /// Presses a key and lets it go, over three frames.
    void press(const std::string& key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            std::ostringstream s;
            const double t = engine.time().unscaledTime;
            s << t + 0.001 << " key_down " << key << "\n" << t + 0.02 << " key_up " << key << "\n";
            ASSERT_TRUE(engine.service<platform::Input>()->loadScriptText(s.str(), "test.txt"));
            frames(3);
        }
    }
    template <class T> T& get(const char* path) {
        platform::GameObject* o = scene().find(path);
        EXPECT_NE(o, nullptr) << path;
        T* c = o ? o->getComponent<T>() : nullptr;
        EXPECT_NE(c, nullptr) << path;
        return *c;
    }
};

} // namespace testing_support
