#pragma once
// An AI driver that only carries facts for the components that read it: disabled, so it never starts,
// patrols or searches, and its fields stay as a test sets them.

#include "ai/AI_CS.h"
#include "platform/core/Object.h"

namespace testing_support {

inline Morvane::Drokka::AI_CS& idleAI(platform::GameObject& object) {
    auto* ai = object.addComponent<Morvane::Drokka::AI_CS>();
    ai->setEnabled(false);
    return *ai;
}

} // namespace testing_support
