#pragma once

#include "platform/core/Component.h"

namespace Morvane::Drokka {

/// Design-time data of a turret part, used when the part is built. Nothing reads it in play, so it
/// leaves at creation; the values that count in battle are those of the part's damage component.
class Turret_Base_CS : public platform::Component {
public:
    int Materials_Num = 1;
    bool Coming_Off = true;          // The broken turret may fall off as a loose body.
    float Turret_Mass = 200.0f;      // [Units: kg]
    float Durability = 130000.0f;    // Hit energy that penetrates the turret.
    float Sub_Durability = 110000.0f; // Hit energy that puts the turret in trouble.
    float Trouble_Time = 20.0f;      // [Units: s]

    static void describe(platform::TypeInfo<Turret_Base_CS>& t);

private:
    void awake() override;
};

} // namespace Morvane::Drokka
