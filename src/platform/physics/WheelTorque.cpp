/*
 * Each physics step adds a torque of fixed size about a local axis to the object's Rigidbody, or
 * does nothing if it has none.
 */
#include "platform/physics/WheelTorque.h"

#include "platform/physics/Rigidbody.h"

namespace platform {

void Wheel_Torque::describe(TypeInfo<Wheel_Torque>& t) {
    t.field("Axis", &Wheel_Torque::Axis, "Local axis of the torque.");
    t.field("Torque", &Wheel_Torque::Torque, "[Units: N*m]");
}

TANKS_REGISTER_COMPONENT(Wheel_Torque)

void Wheel_Torque::fixedUpdate() {
    if (Rigidbody* rb = gameObject().getComponent<Rigidbody>()) rb->addRelativeTorque(normalizeOrZero(Axis) * Torque);
}

} // namespace platform
