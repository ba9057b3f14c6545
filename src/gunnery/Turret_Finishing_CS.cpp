/*
 * Rebuilds the turret's object tree from parts that lie side by side, finding them by name alone.
 * start() counts the barrel bases, takes the single or the numbered route, and then has finish()
 * announce the result. A child turret stays one step longer: finish() sets waitingToMount and the
 * next update() mounts it. The component removes itself once its work is done.
 */
#include "gunnery/Turret_Finishing_CS.h"

#include "platform/core/Log.h"
#include "platform/core/Scene.h"

#include <string>

namespace Morvane::Drokka {

using namespace platform;

void Turret_Finishing_CS::describe(TypeInfo<Turret_Finishing_CS>& t) {
    t.field("Child_Flag", &Turret_Finishing_CS::Child_Flag, "This turret is a child turret that rides on another turret.");
    t.field("Parent_Transform", &Turret_Finishing_CS::Parent_Transform,
            "For a child turret: the assembly object of the turret that carries it.");
}

// Looks one level down only, so a part that has been moved under another is no longer found here.
// Names must match exactly, and an object already marked for removal is passed over.
GameObject* Turret_Finishing_CS::directChild(const std::string& name) const {
    for (GameObject* c : gameObject().children())
        if (c->name() == name && !c->removalPending()) return c;
    return nullptr;
}

void Turret_Finishing_CS::start() {
    thisTransform.reset(&gameObject());
    int barrels = 0;
    for (GameObject* c : gameObject().children())
        if (c->name().starts_with("Barrel_Base")) ++barrels;
    // The prefix test counts "Barrel_Base" and "Barrel_Base_1" alike. One match takes the
    // plain-name route; several, or none, take the numbered one.
    if (barrels == 1) {
        if (!singleBarrel()) return;
    } else {
        multiBarrel();
    }
    finish();
}

bool Turret_Finishing_CS::singleBarrel() {
    turretBase.reset(directChild("Turret_Base"));
    cannonBase.reset(directChild("Cannon_Base"));
    barrelBase.reset(directChild("Barrel_Base"));
    // All three parts are looked up before the first move, so a missing one leaves the tree
    // untouched.
    if (!turretBase || !cannonBase || !barrelBase) {
        reportError();
        return false;
    }
    barrelBase->transform().setParent(&cannonBase->transform());
    cannonBase->transform().setParent(&turretBase->transform());
    return true;
}

void Turret_Finishing_CS::multiBarrel() {
    turretBase.reset(directChild("Turret_Base"));
    if (!turretBase) {
        reportError();
        return;
    }
    // The count is taken once: every pair moved shrinks the list of direct children.
    const int n = static_cast<int>(gameObject().children().size());
    // Gaps in the numbering are skipped. With Turret_Base and two cannon and barrel pairs n is 5:
    // rounds 1 and 2 move the pairs, rounds 3 to 5 find nothing.
    for (int i = 1; i <= n; ++i) {
        const std::string number = std::to_string(i);
        GameObject* cannon = directChild("Cannon_Base_" + number);
        if (!cannon) continue;
        cannon->transform().setParent(&turretBase->transform());
        if (GameObject* barrel = directChild("Barrel_Base_" + number)) barrel->transform().setParent(&cannon->transform());
    }
    // Turret_Base alone should be left at the top; a second direct child means that a name did not
    // fit the pattern.
    if (gameObject().children().size() > 1) reportError();
}

void Turret_Finishing_CS::reportError() {
    log::error("'Turret_Finishing_CS(Script)' could not change the hierarchy of the Turret. " + gameObject().topmost().name());
    log::warning("Make sure the names of 'Turret_Base', 'Cannon_Base' and 'Barrel_Base'.");
    scene().remove(*this);
}

void Turret_Finishing_CS::finish() {
    // Sent after the stacking, so receivers of Complete_Turret find the parts in their final
    // order.
    scene().broadcastMessage(gameObject(), "Complete_Turret");
    if (Child_Flag) {
        if (turretBase) scene().broadcastMessage(*turretBase, "Set_ChildTurret");
        waitingToMount = true;
    } else {
        scene().remove(*this);
    }
}

void Turret_Finishing_CS::update() {
    if (!waitingToMount) return;
    // Cleared first and followed by the removal below, so mounting is tried once, whether or not a
    // carrier is found.
    waitingToMount = false;
    if (GameObject* carrier = Parent_Transform.get()) {
        GameObject* carrierBase = nullptr;
        for (GameObject* c : carrier->children())
            if (c->name() == "Turret_Base") {
                carrierBase = c;
                break;
            }
        if (carrierBase) {
            transform().setParent(&carrierBase->transform(), true);
        } else {
            log::error("'" + gameObject().path() + "': the Child Turret finds no 'Turret_Base' below '" + carrier->name() +
                       "' and stays where it was placed.");
        }
    } else {
        log::error("'Parent_Transform' for the Child Turret is not assigned in " + gameObject().topmost().name());
    }
    scene().remove(*this);
}

TANKS_REGISTER_COMPONENT(Turret_Finishing_CS)

} // namespace Morvane::Drokka
