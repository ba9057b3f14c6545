#pragma once

#include "platform/core/Component.h"

namespace Morvane::Drokka {

/// A component of an effect: in its first physics step it throws the pieces that came loose from the wreck it
/// burns on (the broken turret, and any other body of that tank that no joint holds to the hull) up and
/// a little sideways, with a tumble, and leaves. The pushes are impulses, so a heavier piece flies less
/// far. The hull it sits on, the wheels and arms jointed to the hull and anything that is not part of
/// the wreck (another tank standing by) stay put.
class Blast_Push : public platform::Component {
public:
    float Radius = 1.5f;     // [Units: m] [Limits: >= 0]
    float Lift = 1000.0f;    // Upward impulse given. [Units: N·s]
    float Spread = 600.0f;   // Largest sideways impulse, in a random direction; at least half of it. [Units: N·s]
    float Spin = 150.0f;     // Largest turning impulse about each axis. [Units: N·m·s]

    static void describe(platform::TypeInfo<Blast_Push>& t);

private:
    void fixedUpdate() override;
};

} // namespace Morvane::Drokka
