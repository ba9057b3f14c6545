#pragma once
// Small components that level designers use for scenery and that tests use as plain data carriers.

#include "platform/core/Component.h"

namespace platform {

/// Turns its object about a local axis at a steady rate (radar dishes, windmills, flags).
class Spinner : public Component {
public:
    Vec3 Axis{0, 1, 0};           // Local axis of the turn; need not be unit length.
    float Speed = 90.0f;          // Turn rate. [Units: degrees/s]
    bool Use_Real_Time = false;   // Turn in real time, also while the game is paused.

    static void describe(TypeInfo<Spinner>& t);
    void update() override;
};

/// Keeps its object's forward axis on a target object (signposts, scenery turrets).
class Look_At_Target : public Component {
public:
    Ref<GameObject> Target;       // The object to face; nothing happens while it is absent.
    Vec3 Offset{0, 0, 0};         // Added to the target's position. [Units: m]

    static void describe(TypeInfo<Look_At_Target>& t);
    void lateUpdate() override;
};

} // namespace platform
