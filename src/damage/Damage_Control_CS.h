#pragma once

#include "platform/core/Component.h"

#include <string>

namespace Morvane::Drokka {

/// One breakable piece of a tank. It keeps no health: every hit is judged alone against the two
/// thresholds. A hit at or above `Durability` breaks the piece for good, in the way its `Type`
/// prescribes; a hit at or above `Sub_Durability` stops the turret or gun for `Trouble_Time` seconds.
/// Breaks spread through the tank by messages.
///
/// Types: 1 hidden armour collider, 2 turret, 3 cannon, 4 barrel, 5 main body, 6 physics track piece,
/// 7 nothing, 8 physics wheel, 9 track collider of a static track.
class Damage_Control_CS : public platform::Component {
public:
    int Type = 1;                        // Kind of piece (see above).
    float Mass = 200.0f;                 // Mass of a turret that falls off (type 2). [Units: kg]
    int Direction = 0;                   // Track side: 0 left, 1 right (types 6 and 9).
    float Durability = 1.0f;             // Penetration threshold.
    float Sub_Durability = 1.0f;         // Trouble threshold.
    float Trouble_Time = 20.0f;          // How long a trouble lasts, and its effect's lifetime. [Units: s]
    bool Coming_Off = true;              // A broken turret falls off as a loose body (type 2).
    std::string Damage_Effect_Object;    // Template left on the main body when the turret breaks (type 2).
    std::string Trouble_Effect_Object;   // Template shown during a trouble (types 2, 3, 4).
    int Turret_Number = 1;               // Turrets still working (type 5).
    platform::Ref<platform::GameObject> Linked_Transform; // The static track of a track collider (type 9).

    static void describe(platform::TypeInfo<Damage_Control_CS>& t);

    /// Judges one hit. True when it penetrated the piece.
    bool Breaker(float hitEnergy);

    // Message handlers.
    void Penetration();
    void Turret_Broken();
    void TurretBroken_Linkage();
    void MainBodyBroken_Linkage();
    void TrackBroken_Linkage(int direction);
    void Reduce_Turret_Number();
    void Set_ChildTurret();

    bool isLivingForTests() const { return isLiving; }
    bool isChildTurretForTests() const { return isChildTurret; }

private:
    void start() override;
    void onJointBreak(float breakForce) override;

    void penetrate();
    void trouble();
    void turretBreak();
    void tankDestruction();
    void trackBreak();
    void trackColliderBreak();
    void wheelBreak();
    platform::Routine releaseConstraints();

    bool isChildTurret = false;
    bool isLiving = true;
};

} // namespace Morvane::Drokka
