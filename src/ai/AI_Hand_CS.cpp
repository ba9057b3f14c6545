#include "ai/AI_Hand_CS.h"

#include "ai/AI_CS.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Renderer.h"

#include <vector>

namespace Morvane::Drokka {

using namespace platform;

void AI_Hand_CS::describe(TypeInfo<AI_Hand_CS>& t) {
    t.field("Is_Working", &AI_Hand_CS::Is_Working, "Published: the hand holds the tank.");
    t.handler("Get_AI", &AI_Hand_CS::Get_AI);
}

void AI_Hand_CS::Get_AI(AI_CS* ai) { aiScript.reset(ai); }

void AI_Hand_CS::start() {
    // Out of the way of the sight and gunnery rays; seen, it would only be a floating box.
    gameObject().setLayer(2);
    if (auto* shape = gameObject().getComponent<Renderer>()) shape->setEnabled(false);
    std::vector<Collider*> colliders;
    gameObject().getComponents(colliders);
    for (Collider* c : colliders) c->Is_Trigger = true;
}

void AI_Hand_CS::contact(Collider& other) {
    const Rigidbody* body = other.attachedRigidbody();
    if (isTouching || other.Is_Trigger || !body) return;
    // Another tank's hand or a level's trigger volume is no body to push against; a wreck is left to
    // the path finder, which drives round it.
    if (other.gameObject().topmost().compareTag("Finish")) return;
    // Spent shells and wheels knocked off a wreck lie about a battlefield; waiting for them was most
    // of the time AI tanks spent stuck. The tank pushes them aside.
    const Rigidbody* own = gameObject().getComponentInParent<Rigidbody>();
    if (own && body->Mass < kPushAsideShare * own->Mass) return;
    Is_Working = true;
    isTouching = true;
    touchCollider.reset(&other);
}

void AI_Hand_CS::onTriggerExit(Collider&) { isTouching = false; }

void AI_Hand_CS::update() {
    if (!Is_Working) return;
    if (!isTouching) {
        // After the contact, the tank stays held for as long as it lasted.
        touchCount -= time().deltaTime;
        if (touchCount < 0.0f) {
            touchCount = 0.0f;
            Is_Working = false;
        }
        return;
    }
    if (!touchCollider) {
        isTouching = false;
        return;
    }
    touchCount += time().deltaTime;
    AI_CS* ai = aiScript.get();
    if (ai && touchCount > ai->Stuck_Count) {
        touchCount = 0.0f;
        ai->Escape_Stuck();
    }
}

TANKS_REGISTER_COMPONENT(AI_Hand_CS)

} // namespace Morvane::Drokka
