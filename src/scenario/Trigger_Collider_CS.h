#pragma once

#include "platform/core/Component.h"

#include <vector>

namespace Morvane::Drokka {

class Event_Controller_CS;

/// A trigger volume that volume-triggered events listen to. It hides itself (layer 2, its colliders
/// turned into triggers, its mesh off) and tells each registered event, in registration order, of
/// every tank whose main body drives in.
class Trigger_Collider_CS : public platform::Component {
public:
    std::vector<platform::Ref<Event_Controller_CS>> eventScripts; // The events that registered here.

    static void describe(platform::TypeInfo<Trigger_Collider_CS>& t);

    void Get_Event_Controller(Event_Controller_CS* event);

private:
    void awake() override;
    void onTriggerEnter(platform::Collider& other) override;
};

} // namespace Morvane::Drokka
