/*
 * Turns presses and drags on screen widgets into input on the virtual layer of the current Input.
 * Each control keeps its last state and writes to the layer under the Widget feed. Disabling a
 * control lets go of it through the same method that a pointer release uses.
 */
#include "platform/ui/VirtualControls.h"

#include "platform/input/Input.h"
#include "platform/input/VirtualInput.h"
#include "platform/ui/RectTransform.h"

#include <glm/geometric.hpp>

namespace platform {

namespace {
// Looked up at each call and null when there is no current Input; the controls then still keep
// their own state.
VirtualInput* layer() {
    Input* in = Input::current();
    return in ? &in->virtualInput() : nullptr;
}
} // namespace

void VirtualButton::describe(TypeInfo<VirtualButton>& t) {
    t.field("Button_Name", &VirtualButton::Button_Name, "The virtual button it holds.");
}
TANKS_REGISTER_COMPONENT(VirtualButton)

void VirtualButton::setPressed(bool pressed) {
    if (pressed == pressed_) return;
    pressed_ = pressed;
    if (VirtualInput* v = layer()) v->setButton(Button_Name, pressed, VirtualInput::Feed::Widget);
}

void VirtualStick::describe(TypeInfo<VirtualStick>& t) {
    t.field("Radius", &VirtualStick::Radius, "Offset for full deflection. [Units: px] [Limits: > 0]");
    t.field("Horizontal_Axis", &VirtualStick::Horizontal_Axis, "The virtual axis of sideways deflection.");
    t.field("Vertical_Axis", &VirtualStick::Vertical_Axis, "The virtual axis of upward deflection.");
}
TANKS_REGISTER_COMPONENT(VirtualStick)

void VirtualStick::drag(const Vec2& screenPoint) {
    const RectTransform* rt = gameObject().getComponent<RectTransform>();
    if (!rt || Radius <= 0.0f) return;
    const Rect r = rt->rect();
    Vec2 d = (rt->fromScreen(screenPoint) - r.center()) / Radius;
    // Scaled to length 1, not clamped per axis: with Radius 80 an offset of (96, 128) gives (1.2,
    // 1.6), then (0.6, 0.8).
    if (glm::length(d) > 1.0f) d = glm::normalize(d);
    value_ = d;
    if (VirtualInput* v = layer()) {
        v->setAxis(Horizontal_Axis, d.x, VirtualInput::Feed::Widget);
        v->setAxis(Vertical_Axis, d.y, VirtualInput::Feed::Widget);
    }
}

void VirtualStick::release() {
    // A stick at rest writes nothing, so disabling an idle one leaves the axes alone.
    if (value_ == Vec2(0, 0)) return;
    value_ = {0, 0};
    if (VirtualInput* v = layer()) {
        v->setAxis(Horizontal_Axis, 0.0f, VirtualInput::Feed::Widget);
        v->setAxis(Vertical_Axis, 0.0f, VirtualInput::Feed::Widget);
    }
}

} // namespace platform
