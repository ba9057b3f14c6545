#pragma once
// The shared records of the tank kit.

#include "platform/core/Component.h"

#include <memory>
#include <vector>

namespace Morvane::Drokka {

class AI_CS;
class MainBody_Setting_CS;
class Tank_ID_Control_CS;

/// One record per registered tank, made by the game controller and shared by reference between its
/// side lists, the tank's identity and the position marker. It is also how a target is handed to an
/// AI driver. A respawn refreshes the same record.
struct TankProp {
    platform::Ref<Tank_ID_Control_CS> topScript;   // the tank's identity
    platform::Ref<MainBody_Setting_CS> bodyScript; // the first main body in the tank's tree
    platform::Ref<platform::GameObject> bodyTransform; // its object; its position is the tank's position
    platform::Ref<AI_CS> aiScript;                 // the AI driver below the body; none for the player
};

using TankPropPtr = std::shared_ptr<TankProp>;

/// One list of ints: the mesh vertex indices that one track anchor moves.
struct IntArray {
    std::vector<int> intArray;
    explicit IntArray(std::vector<int> values) : intArray(std::move(values)) {}
};

} // namespace Morvane::Drokka
