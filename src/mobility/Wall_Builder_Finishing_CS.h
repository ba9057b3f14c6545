#pragma once

#include "platform/core/Component.h"

namespace Morvane::Drokka {

/// On each block of a generated wall: when the level starts, a block without a rigid body becomes a
/// loose physical block named "Block(Work)". Removes itself.
class Wall_Builder_Finishing_CS : public platform::Component {
public:
    float Mass = 10.0f; // Mass of the block's body. [Units: kg] [Limits: > 0]

    static void describe(platform::TypeInfo<Wall_Builder_Finishing_CS>& t);
    /// Used by the building tools.
    void Set_Mass(float mass) { Mass = mass; }

private:
    void start() override;
};

} // namespace Morvane::Drokka
