/*
 * Two per-frame behaviours, a steady turn and a gaze held on a target; their fields are described
 * by name and both types registered at the end.
 */
#include "platform/core/BasicComponents.h"

#include "platform/core/Time.h"

namespace platform {

void Spinner::describe(TypeInfo<Spinner>& t) {
    t.field("Axis", &Spinner::Axis, "Local axis of the turn.");
    t.field("Speed", &Spinner::Speed, "Turn rate. [Units: degrees/s]");
    t.field("Use_Real_Time", &Spinner::Use_Real_Time, "Turn in real time, also while paused.");
}

void Spinner::update() {
    const float dt = Use_Real_Time ? time().unscaledDeltaTime : time().deltaTime;
    // The step multiplies on the right, so Axis turns with the object: 90 degrees/s over 0.02 s
    // adds 1.8 degrees.
    transform().setLocalRotation(transform().localRotation() * angleAxis(Speed * dt, Axis));
}

void Look_At_Target::describe(TypeInfo<Look_At_Target>& t) {
    t.field("Target", &Look_At_Target::Target, "The object to face.");
    t.field("Offset", &Look_At_Target::Offset, "Added to the target's position. [Units: m]");
}

void Look_At_Target::lateUpdate() {
    // Offset is added as it stands, not rotated with the target.
    if (GameObject* target = Target.get()) transform().lookAt(target->transform().position() + Offset);
}

TANKS_REGISTER_COMPONENT(Spinner)
TANKS_REGISTER_COMPONENT(Look_At_Target)

} // namespace platform
