#pragma once

#include "platform/core/Component.h"

namespace Morvane::Drokka {

/// Part of an effect: in its first physics step it throws every loose body within reach upwards and a
/// little sideways, with a tumble, and leaves. The body the effect is attached to stays put, so a turret
/// fire on a wreck throws the broken turret off the hull without lifting the hull.
class Blast_Push : public platform::Component {
public:
    float Radius = 1.5f; // [Units: m] [Limits: >= 0]
    float Lift = 4.0f;   // Upward speed given. [Units: m/s]
    float Spread = 1.5f; // Largest sideways speed given, in a random direction; at least half of it. [Units: m/s]
    float Spin = 2.0f;   // Largest turning speed given about each axis. [Units: rad/s]

    static void describe(platform::TypeInfo<Blast_Push>& t);

private:
    void fixedUpdate() override;
};

} // namespace Morvane::Drokka
