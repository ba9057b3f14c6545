/*
 * Turns a shell's hit into a report in the scene's mailbox. A Shot_Watch must be built before the
 * damage is applied, to note whether the tank was alive, and report called after it, to compare.
 */
#include "gunnery/Shot_Report.h"

#include "framework/Tank_ID_Control_CS.h"
#include "gunnery/Bullet_Control_CS.h"
#include "platform/core/Scene.h"

#include <memory>

namespace Morvane::Drokka {

using namespace platform;

Shot_Reports& Shot_Reports::of(Scene& scene) {
    if (Shot_Reports* mailbox = scene.system<Shot_Reports>()) return *mailbox;
    auto mailbox = std::make_unique<Shot_Reports>();
    Shot_Reports& kept = *mailbox;
    // The move hands over ownership but not the address, so `kept` stays valid.
    scene.addSystem(std::move(mailbox));
    return kept;
}

Shot_Watch::Shot_Watch(const Bullet_Control_CS& shell, GameObject& struck) : shell(shell) {
    // Armour without a tank identity leaves wasAlive false, so its hit cannot count as Destroyed.
    if (auto* identity = struck.getComponentInParent<Tank_ID_Control_CS>(true)) {
        tank.reset(&identity->gameObject());
        wasAlive = !identity->gameObject().topmost().compareTag("Finish");
    }
}

void Shot_Watch::report(bool penetrated, float impactAngle) const {
    Shot_Reports* mailbox = shell.scene().system<Shot_Reports>();
    if (!mailbox) return;
    Shot_Report r;
    r.shellType = shell.Type;
    r.shooter = shell.shooter;
    r.struck = tank;
    r.shell = &shell.gameObject();
    GameObject* struck = tank.get();
    // Tested first, since a destroying hit also penetrated. For the ricochet test below, an impact
    // angle of 105 is 75 degrees off square and glances off, while 155 is only 25.
    if (penetrated && wasAlive && struck && struck->topmost().compareTag("Finish")) r.outcome = Shot_Outcome::Destroyed;
    else if (penetrated) r.outcome = Shot_Outcome::Penetrated;
    else if (180.0f - impactAngle >= kRicochetObliquity) r.outcome = Shot_Outcome::Ricochet;
    else r.outcome = Shot_Outcome::No_Penetration;
    // A collector that is hidden takes nothing; the oldest reports go so that the box stays small.
    if (mailbox->tallying) mailbox->tally.push_back(r);
    // Dropping before adding keeps the box within its reserved room.
    if (mailbox->reports.size() >= Shot_Reports::kKept) mailbox->reports.erase(mailbox->reports.begin());
    mailbox->reports.push_back(std::move(r));
}

} // namespace Morvane::Drokka
