#include "scenario/Trigger_Collider_CS.h"

#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/render/Renderer.h"
#include "scenario/Event_Controller_CS.h"

namespace Morvane::Drokka {

using namespace platform;

void Trigger_Collider_CS::describe(TypeInfo<Trigger_Collider_CS>& t) {
    t.field("eventScripts", &Trigger_Collider_CS::eventScripts, "The events registered with this volume.");
}

void Trigger_Collider_CS::awake() {
    gameObject().setLayer(layers::IgnoreRaycast); // sight and gunnery rays pass through
    std::vector<Collider*> colliders;
    gameObject().getComponents(colliders);
    for (Collider* c : colliders) c->Is_Trigger = true;
    if (colliders.empty())
        log::warning("'" + gameObject().path() + "': Trigger_Collider_CS has no collider on its object, so no tank "
                     "can set its events off.");
    std::vector<Renderer*> renderers;
    gameObject().getComponents(renderers);
    for (Renderer* r : renderers) r->setEnabled(false);
}

void Trigger_Collider_CS::Get_Event_Controller(Event_Controller_CS* event) { eventScripts.emplace_back(event); }

void Trigger_Collider_CS::onTriggerEnter(Collider& other) {
    // Only the tanks' main bodies set events off, not their wheels or shells.
    if (other.gameObject().layer() != layers::MainBody) return;
    GameObject& root = other.gameObject().topmost();
    // An event may delete or register others while it fires; walk the list as it was.
    const std::vector<Ref<Event_Controller_CS>> events = eventScripts;
    for (const Ref<Event_Controller_CS>& e : events)
        if (Event_Controller_CS* event = e.get()) event->Detect_Collider(&root);
}

TANKS_REGISTER_COMPONENT(Trigger_Collider_CS)

} // namespace Morvane::Drokka
