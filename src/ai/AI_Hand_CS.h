#pragma once

#include "platform/core/Component.h"

namespace platform {
class Collider;
}

namespace Morvane::Drokka {

class AI_CS;

/// A trigger volume ahead of an AI tank. While a body touches it the tank is held (the AI stops its
/// speed order); after a contact ends the hold lasts as long as the contact did; a contact that lasts
/// the AI's Stuck_Count makes the AI try to escape, again every Stuck_Count seconds. Static scenery,
/// wrecks, other trigger volumes and bodies lighter than a tenth of the tank never hold it.
class AI_Hand_CS : public platform::Component {
public:
    /// Bodies lighter than this share of the tank's own mass are pushed aside, not waited for.
    static constexpr float kPushAsideShare = 0.1f;

    bool Is_Working = false; // The hand holds the tank.

    static void describe(platform::TypeInfo<AI_Hand_CS>& t);

    void Get_AI(AI_CS* ai);

    bool isTouchingForTests() const { return isTouching; }
    float touchCountForTests() const { return touchCount; }
    platform::Collider* touchColliderForTests() const { return touchCollider.get(); }

private:
    void start() override;
    void update() override;
    void onTriggerEnter(platform::Collider& other) override { contact(other); }
    void onTriggerStay(platform::Collider& other) override { contact(other); }
    void onTriggerExit(platform::Collider& other) override;
    void contact(platform::Collider& other);

    bool isTouching = false;
    float touchCount = 0.0f; // [Units: s]
    platform::Ref<platform::Collider> touchCollider;
    platform::Ref<AI_CS> aiScript;
};

} // namespace Morvane::Drokka
