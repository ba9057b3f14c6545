/*
 * Registers the turret part's values under fixed field names and takes the component out of the
 * scene as soon as it awakes.
 */
#include "gunnery/Turret_Base_CS.h"

#include "platform/core/Scene.h"

namespace Morvane::Drokka {

using namespace platform;

void Turret_Base_CS::describe(TypeInfo<Turret_Base_CS>& t) {
    t.field("Materials_Num", &Turret_Base_CS::Materials_Num, "Number of materials of the turret mesh.");
    t.field("Coming_Off", &Turret_Base_CS::Coming_Off, "The broken turret may fall off as a loose body.");
    t.field("Turret_Mass", &Turret_Base_CS::Turret_Mass, "[Units: kg]");
    t.field("Durability", &Turret_Base_CS::Durability, "Hit energy that penetrates the turret.");
    t.field("Sub_Durability", &Turret_Base_CS::Sub_Durability, "Hit energy that puts the turret in trouble.");
    t.field("Trouble_Time", &Turret_Base_CS::Trouble_Time, "[Units: s]");
}

// Only this component is removed; the object and its other components stay, so no later method
// here would get to run.
void Turret_Base_CS::awake() { scene().remove(*this); }

TANKS_REGISTER_COMPONENT(Turret_Base_CS)

} // namespace Morvane::Drokka
