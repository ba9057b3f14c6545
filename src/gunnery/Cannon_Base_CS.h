#pragma once

#include "platform/core/Component.h"

namespace Morvane::Drokka {

/// Design-time data of a cannon part, used when the part is built. Nothing reads it in play, so it
/// leaves at creation.
class Cannon_Base_CS : public platform::Component {
public:
    int Materials_Num = 1;
    float Durability = 150000.0f;     // Hit energy that penetrates the cannon.
    float Sub_Durability = 100000.0f; // Hit energy that puts the cannon in trouble.
    float Trouble_Time = 20.0f;       // [Units: s]

    static void describe(platform::TypeInfo<Cannon_Base_CS>& t);

private:
    void awake() override;
};

} // namespace Morvane::Drokka
