#pragma once

#include "framework/TankProp.h"
#include "platform/core/Component.h"

#include <array>
#include <vector>

namespace Morvane::Drokka {

/// The battlefield's one game controller: physics and time settings, the registry of tanks, the
/// current tank, the debugging keys, target assignment for idle AI tanks, respawn and removal.
class RC_Camera_CS;

class Game_Controller_CS : public platform::Component {
public:
    float Assign_Frequency = 3.0f;  // Game seconds between two target assignments. [Units: s]
    float Time_Scale = 1.0f;        // Time scale at start and after the reset key. [Limits: 0..10]
    float Gravity = -9.81f;         // Vertical gravity. [Units: m/s^2]
    float Fixed_TimeStep = 0.02f;   // Physics step. [Units: s] [Limits: > 0]
    platform::Ref<RC_Camera_CS> RC_Cam_Script; // The scene camera; it sets itself here when it starts.

    /// Slot i holds the operable tank whose ID is i; slot 0 is never filled.
    std::array<platform::Ref<Tank_ID_Control_CS>, 11> Operable_Tanks;

    static void describe(platform::TypeInfo<Game_Controller_CS>& t);

    void Receive_ID(Tank_ID_Control_CS& topScript);
    void ReSpawn_ReSetting(const TankPropPtr& storedTankProp);
    bool Remove_Tank(const TankPropPtr& storedTankProp);
    void Cast_Current_ID(int tempID);
    void Set_TimeScale(float value);
    void Key_Check();

    const std::vector<TankPropPtr>& friendly() const { return friendlyTanks; }
    const std::vector<TankPropPtr>& hostile() const { return hostileTanks; }
    int current() const { return currentID; }
    float timeScaleNow() const { return currentTimeScale; }

private:
    void awake() override;
    void update() override;
    void Store_Components(Tank_ID_Control_CS& topScript, TankProp& prop);
    void Assign_Target(const std::vector<TankPropPtr>& teamA, const std::vector<TankPropPtr>& teamB);

    std::vector<TankPropPtr> friendlyTanks;
    std::vector<TankPropPtr> hostileTanks;
    float assignCount = 0.0f;
    float currentTimeScale = 1.0f;
    int currentID = 1;
};

} // namespace Morvane::Drokka
