/*
 * Gives a wall block its physics body once, at start. A block that already has a Rigidbody keeps
 * its own mass and name, and the component removes itself in both cases.
 */
#include "mobility/Wall_Builder_Finishing_CS.h"

#include "platform/core/Scene.h"
#include "platform/physics/Rigidbody.h"

namespace Morvane::Drokka {

using namespace platform;

void Wall_Builder_Finishing_CS::describe(TypeInfo<Wall_Builder_Finishing_CS>& t) {
    t.field("Mass", &Wall_Builder_Finishing_CS::Mass, "Mass of the block's body. [Units: kg]");
    t.method("Set_Mass", &Wall_Builder_Finishing_CS::Set_Mass);
}

void Wall_Builder_Finishing_CS::start() {
    if (!gameObject().getComponent<Rigidbody>()) {
        gameObject().addComponent<Rigidbody>()->Mass = Mass;
        gameObject().setName("Block(Work)");
    }
    scene().remove(*this);
}

TANKS_REGISTER_COMPONENT(Wall_Builder_Finishing_CS)

} // namespace Morvane::Drokka
