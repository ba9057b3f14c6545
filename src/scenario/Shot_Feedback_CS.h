#pragma once

#include "platform/core/Component.h"
#include "scenario/Player_Tank.h"

#include <string>

namespace Morvane::Drokka {

class Bullet_Generator_CS;
class Cannon_Fire_CS;

enum class Shot_Outcome;

/// Tells the player what the current tank's shots did and what its gun holds: a short text near the
/// aim for each hit on armour (penetrated, no penetration, ricochet, destroyed), and in a corner the
/// shell type with the reload. Its widgets sit on the screen layer and hide with it.
class Shot_Feedback_CS : public platform::Component {
public:
    platform::Ref<platform::GameObject> Hit_Text;     // Text widget near the aim.
    platform::Ref<platform::GameObject> Hit_Shadow;   // Text widget drawn just behind it, dark, for contrast.
    platform::Ref<platform::GameObject> Aim_Marker;   // The turret's aim marker; the hit text sits below it when shown.
    platform::Ref<platform::GameObject> Gun_Panel;    // The corner panel of the gun; sized for the window here.
    platform::Ref<platform::GameObject> Shell_Text;   // Text widget of the shell type.
    platform::Ref<platform::GameObject> Reload_Text;  // Text widget of the gun's state.
    platform::Ref<platform::GameObject> Reload_Bar;   // Image widget filled as the gun reloads.
    float Show_Time = 2.0f;   // How long a hit text stays, the last quarter fading. [Units: s, real time]

    static void describe(platform::TypeInfo<Shot_Feedback_CS>& t);

    /// The text and colour of an outcome.
    static const char* outcomeText(Shot_Outcome outcome);
    static platform::Color outcomeColor(Shot_Outcome outcome);

private:
    void awake() override;
    void onEnable() override;
    void update() override;
    void lateUpdate() override;
    void takeReports();
    void showGun();
    void layout();

    float hitAge = 0.0f;          // Real seconds since the hit text was set.
    platform::Color hitColor{1, 1, 1, 1};
    platform::Ref<platform::GameObject> watchedTank;
    // The current tank's shell maker and gun, kept while its scene stays as it was.
    Kept_Search gunSearch;
    const Bullet_Generator_CS* generator = nullptr;
    const Cannon_Fire_CS* gun = nullptr;
    bool wasReady = true;
    float reloadTime = 0.0f;      // Game seconds since the gun last fired.
    float laidOutFor = 0.0f;      // The screen height the widgets were sized for. [Units: px]
};

} // namespace Morvane::Drokka
