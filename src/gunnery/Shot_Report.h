#pragma once
// What a shell did to the armour it struck, for the player's hit feedback on the screen layer. The
// shell reports; whoever shows the reports collects them from the scene's mailbox. A scene without a
// collector keeps nothing.

#include "platform/core/Component.h"
#include "platform/core/SceneSystem.h"

#include <vector>

namespace Morvane::Drokka {

class Bullet_Control_CS;

enum class Shot_Outcome { Penetrated, No_Penetration, Ricochet, Destroyed };

struct Shot_Report {
    Shot_Outcome outcome = Shot_Outcome::No_Penetration;
    int shellType = 0;                         // 0 armour-piercing, 1 high-explosive.
    platform::Ref<platform::GameObject> shooter; // The root of the firing tank (its identity's object).
    platform::Ref<platform::GameObject> struck;  // The root of the tank struck.
    // The shell, as an identity only (never followed: a spent shell goes at the end of its frame). A
    // shell's direct hit and what its blast broke report the same one.
    const platform::GameObject* shell = nullptr;
};

/// The reports of one scene since a collector last took them.
class Shot_Reports : public platform::SceneSystem {
public:
    /// The newest reports the box keeps; room for them is taken at once.
    static constexpr size_t kKept = 32;
    Shot_Reports() { reports.reserve(kKept); }
    std::vector<Shot_Report> reports;
    /// Every report also goes here while someone tallies the hits (autoplay's shot count); the
    /// tallier empties it.
    bool tallying = false;
    std::vector<Shot_Report> tally;
    /// The scene's mailbox, made on first use: a collector calls this as it wakes.
    static Shot_Reports& of(platform::Scene& scene);
};

/// A struck piece of armour, watched across the shell's call of its damage component: a tank that
/// was alive before the hit and is tagged "Finish" after it was destroyed by this shell.
class Shot_Watch {
public:
    Shot_Watch(const Bullet_Control_CS& shell, platform::GameObject& struck);
    /// Sends the report. `impactAngle` is between the velocity and the surface normal: 180 square to
    /// the surface, 90 grazing.
    void report(bool penetrated, float impactAngle) const;

private:
    const Bullet_Control_CS& shell;
    platform::Ref<platform::GameObject> tank;
    bool wasAlive = false;
};

/// A shell that did not get through and met the armour this far off square glanced off it.
inline constexpr float kRicochetObliquity = 70.0f; // [Units: degrees]

} // namespace Morvane::Drokka
