#pragma once

#include "platform/core/Component.h"

#include <string>
#include <string_view>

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

    /// Judges one hit. At or above Durability it penetrates (true); at or above Sub_Durability it
    /// starts a trouble. Also the named operation "Breaker".
    bool Breaker(float hitEnergy);

    // Message handlers. Every break is guarded by isLiving, so a piece breaks once however many hits
    // and linkage messages arrive in one step.
    void Penetration();                      // From an armour collider below: this piece is penetrated.
    void Turret_Broken();                    // From a penetrated cannon or barrel: a turret piece breaks.
    void TurretBroken_Linkage();             // The turret above broke: armour vanishes, gun pieces go.
    void MainBodyBroken_Linkage();           // The tank is destroyed: turrets break, armour vanishes.
    void TrackBroken_Linkage(int direction); // A track broke on that side: its pieces fall away.
    void Reduce_Turret_Number();             // The main body loses one counted turret.
    void Set_ChildTurret();                  // This turret rides on another and is not counted.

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
    /// After one physics step the wreck's body is freed of its position and rotation locks.
    platform::Routine Disable_Constraints();
    void effectError(std::string_view field, const std::string& path) const;

    bool isChildTurret = false;
    bool isLiving = true;
    /// The endless player's body: no hit penetrates it, and losing its last turret does not destroy it.
    bool neverBreaks = false;
};

} // namespace Morvane::Drokka
