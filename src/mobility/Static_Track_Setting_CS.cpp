/*
 * Turns one piece of a physical belt into a Static_Track_CS piece. At start the piece finds its
 * two loop neighbours among its siblings by number; while physics runs, its contacts keep the type
 * and the anchor names up to date; the conversion then copies all of these over. A piece also
 * reads its neighbours' type to choose its own role, so the belt must already rest on its wheels
 * when the conversion is called.
 */
#include "mobility/Static_Track_Setting_CS.h"

#include "damage/Damage_Control_CS.h"
#include "framework/MainBody_Setting_CS.h"
#include "mobility/Static_Track_CS.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Rigidbody.h"

#include <charconv>

namespace Morvane::Drokka {

using namespace platform;

namespace {

constexpr size_t kPrefixLength = 12;

GameObject* sibling(const GameObject& self, const std::string& name) {
    const GameObject* parent = self.parent();
    if (!parent) return nullptr;
    for (GameObject* c : parent->children())
        if (c->name() == name) return c;
    return nullptr;
}

// The component is disabled before it is handed to the scene, so it is off from this call on,
// whenever the removal itself takes effect.
template <class T> void removeNow(Scene& scene, GameObject& o) {
    if (T* c = o.getComponent<T>()) {
        c->setEnabled(false);
        scene.remove(*c);
    }
}

} // namespace

void Static_Track_Setting_CS::describe(TypeInfo<Static_Track_Setting_CS>& t) {
    t.method("Set_Static_Track_Value", &Static_Track_Setting_CS::Set_Static_Track_Value);
}

void Static_Track_Setting_CS::start() {
    const std::string& name = gameObject().name();
    if (name.size() <= kPrefixLength) return;
    const std::string prefix = name.substr(0, kPrefixLength);
    int index = 0;
    const char* digits = name.data() + kPrefixLength;
    // A name without a number after the prefix leaves both neighbours unset.
    if (std::from_chars(digits, name.data() + name.size(), index).ec != std::errc()) return;
    GameObject* front = sibling(gameObject(), prefix + std::to_string(index + 1));
    if (!front) front = sibling(gameObject(), prefix + "1");
    GameObject* rear = sibling(gameObject(), prefix + std::to_string(index - 1));
    // Piece 1 finds no number 0 and closes the loop on the last piece of its side, taken as half
    // the parent's children: 80 of 160. This holds only while the parent has nothing but the
    // pieces of two equally long sides.
    if (!rear && gameObject().parent())
        rear = sibling(gameObject(), prefix + std::to_string(gameObject().parent()->children().size() / 2));
    frontTransform.reset(front);
    rearTransform.reset(rear);
}

void Static_Track_Setting_CS::onCollisionStay(const Collision& collision) {
    for (const ContactPoint& contact : collision.contacts) {
        const Collider* other = contact.otherCollider;
        if (!other) continue;
        const GameObject& wheel = other->gameObject();
        if (!wheel.parent() || wheel.name().size() <= 8 || wheel.name().compare(0, 9, "RoadWheel") != 0) continue;
        anchorName = wheel.name();
        anchorParentName = wheel.parent()->name();
        type = 1;
    }
}

// The end of contact with any object clears the anchor, not just with a road wheel; a wheel that
// still touches is noted again by the next stay call.
void Static_Track_Setting_CS::onCollisionExit(const Collision&) {
    type = 0;
    anchorName.clear();
    anchorParentName.clear();
}

void Static_Track_Setting_CS::Set_Static_Track_Value() {
    GameObject& self = gameObject();
    auto* track = self.addComponent<Static_Track_CS>();
    track->setEnabled(false);
    track->Front_Transform = frontTransform;
    track->Rear_Transform = rearTransform;
    auto settingType = [](GameObject* o) {
        const auto* s = o ? o->getComponent<Static_Track_Setting_CS>() : nullptr;
        return s ? s->type : 0;
    };
    // The piece's own wheel contact comes first; a piece without one is dynamic if either
    // neighbour has one. A missing neighbour, or one without this component, counts as 0.
    if (type == 1) {
        track->Type = 1;
        track->Anchor_Name = anchorName;
        track->Anchor_Parent_Name = anchorParentName;
    } else if (settingType(frontTransform.get()) == 1 || settingType(rearTransform.get()) == 1) {
        track->Type = 2;
    } else {
        track->Type = 0;
    }
    removeNow<HingeJoint>(scene(), self);
    removeNow<Rigidbody>(scene(), self);
    removeNow<Damage_Control_CS>(scene(), self);
    removeNow<Stabilizer_CS>(scene(), self);
    // The box stays on the piece, only switched off.
    if (auto* box = self.getComponent<BoxCollider>()) box->setEnabled(false);
    for (GameObject* child : self.children()) scene().remove(*child);
    scene().remove(*this);
}

TANKS_REGISTER_COMPONENT(Static_Track_Setting_CS)

} // namespace Morvane::Drokka
