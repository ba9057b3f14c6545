/*
 * Steps a wheel's scale towards 1 by a fixed amount per frame, using `ScaleDown_Size` itself as
 * the running value.
 */
#include "mobility/Wheel_Resize_CS.h"

#include "platform/core/Scene.h"

namespace Morvane::Drokka {

using namespace platform;

void Wheel_Resize_CS::describe(TypeInfo<Wheel_Resize_CS>& t) {
    t.field("ScaleDown_Size", &Wheel_Resize_CS::ScaleDown_Size, "Starting scale on all axes.");
    t.field("Return_Speed", &Wheel_Resize_CS::Return_Speed, "Scale change per frame.");
}

void Wheel_Resize_CS::start() {
    isSmall = ScaleDown_Size <= 1.0f;
    transform().setLocalScale(Vec3(ScaleDown_Size));
}

void Wheel_Resize_CS::update() {
    if (removalPending()) return;
    transform().setLocalScale(Vec3(ScaleDown_Size));
    // From 0.5 with a step of 0.2 the sums are 0.7, 0.9 and 1.1; the third ends it, and the
    // overshoot is replaced by exactly 1.
    const bool done = isSmall ? (ScaleDown_Size += Return_Speed) >= 1.0f : (ScaleDown_Size -= Return_Speed) <= 1.0f;
    if (!done) return;
    transform().setLocalScale(Vec3(1.0f));
    scene().remove(*this);
}

TANKS_REGISTER_COMPONENT(Wheel_Resize_CS)

} // namespace Morvane::Drokka
