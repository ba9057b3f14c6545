#pragma once
// Shared by the tests of the Test Field's guide and hit feedback: the field opened headless, a key
// pressed as a player does, and the texts and shown flags of the widgets under "HUD/Guide".

#include "support/HeadlessFixture.h"

#include "platform/ui/Widgets.h"

#include <string>

namespace testing_support {

class GuideFixture : public HeadlessFixture {
protected:
    void openTestField() {
        ASSERT_TRUE(engine.loadSceneNow("Test Field"));
        frames(2);
    }
    void press(const std::string& key) {
        script("0 key_down " + key + "\n0.02 key_up " + key);
        frames(3);
    }
    platform::GameObject* guide(const char* path) { return scene().find(std::string("HUD/Guide/") + path); }
    std::string text(const char* path) {
        platform::GameObject* o = guide(path);
        const platform::Text* t = o ? o->getComponent<platform::Text>() : nullptr;
        return t ? t->Content : "(none)";
    }
    bool shown(const char* path) {
        platform::GameObject* o = guide(path);
        return o && o->activeInHierarchy();
    }
};

} // namespace testing_support
