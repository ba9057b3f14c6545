/*
 * Exposes the cannon's design values to the type description, then takes the component out of the
 * scene as soon as it wakes.
 */
#include "gunnery/Cannon_Base_CS.h"

#include "platform/core/Scene.h"

namespace Morvane::Drokka {

using namespace platform;

void Cannon_Base_CS::describe(TypeInfo<Cannon_Base_CS>& t) {
    t.field("Materials_Num", &Cannon_Base_CS::Materials_Num, "Number of materials of the cannon mesh.");
    t.field("Durability", &Cannon_Base_CS::Durability, "Hit energy that penetrates the cannon.");
    t.field("Sub_Durability", &Cannon_Base_CS::Sub_Durability, "Hit energy that puts the cannon in trouble.");
    t.field("Trouble_Time", &Cannon_Base_CS::Trouble_Time, "[Units: s]");
}

// Do not count on finding this component on a cannon in play.
void Cannon_Base_CS::awake() { scene().remove(*this); }

TANKS_REGISTER_COMPONENT(Cannon_Base_CS)

} // namespace Morvane::Drokka
