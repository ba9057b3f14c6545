#pragma once
// Turns its object's rigid body about a local axis with a steady torque, every physics step: the test
// rig's wheels, and a quick way to try driven wheels in a scene before the tank components exist.

#include "platform/core/Component.h"

namespace platform {

class Rigidbody;

class Wheel_Torque : public Component {
public:
    Vec3 Axis{1.0f, 0.0f, 0.0f};    // Local axis of the torque; need not be unit length.
    float Torque = 100.0f;          // [Units: N·m]

    static void describe(TypeInfo<Wheel_Torque>& t);
    void fixedUpdate() override;
};

} // namespace platform
