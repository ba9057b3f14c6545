#pragma once

#include "platform/core/Component.h"

namespace Morvane::Drokka {

/// Grows (or shrinks) a generated wheel to its full size over its first frames, so that wheels built
/// inside a track settle into it instead of being thrown out by an overlap. The step is per frame, not
/// per second. Removes itself at full size.
class Wheel_Resize_CS : public platform::Component {
public:
    float ScaleDown_Size = 0.5f; // Starting scale on all axes. [Limits: > 0]
    float Return_Speed = 0.05f;  // Scale change per frame. [Limits: > 0]

    static void describe(platform::TypeInfo<Wheel_Resize_CS>& t);

private:
    void start() override;
    void update() override;

    bool isSmall = true;
};

} // namespace Morvane::Drokka
