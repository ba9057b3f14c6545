#include "damage/Damage_Control_CS.h"

namespace Morvane::Drokka {

using namespace platform;

void Damage_Control_CS::describe(TypeInfo<Damage_Control_CS>& t) {
    t.field("Type", &Damage_Control_CS::Type);
    t.field("Mass", &Damage_Control_CS::Mass);
    t.field("Direction", &Damage_Control_CS::Direction);
    t.field("Durability", &Damage_Control_CS::Durability);
    t.field("Sub_Durability", &Damage_Control_CS::Sub_Durability);
    t.field("Trouble_Time", &Damage_Control_CS::Trouble_Time);
    t.field("Coming_Off", &Damage_Control_CS::Coming_Off);
    t.field("Damage_Effect_Object", &Damage_Control_CS::Damage_Effect_Object);
    t.field("Trouble_Effect_Object", &Damage_Control_CS::Trouble_Effect_Object);
    t.field("Turret_Number", &Damage_Control_CS::Turret_Number);
    t.field("Linked_Transform", &Damage_Control_CS::Linked_Transform);
    t.handler("Penetration", &Damage_Control_CS::Penetration);
    t.handler("Turret_Broken", &Damage_Control_CS::Turret_Broken);
    t.handler("TurretBroken_Linkage", &Damage_Control_CS::TurretBroken_Linkage);
    t.handler("MainBodyBroken_Linkage", &Damage_Control_CS::MainBodyBroken_Linkage);
    t.handler("TrackBroken_Linkage", &Damage_Control_CS::TrackBroken_Linkage);
    t.handler("Reduce_Turret_Number", &Damage_Control_CS::Reduce_Turret_Number);
    t.handler("Set_ChildTurret", &Damage_Control_CS::Set_ChildTurret);
}

bool Damage_Control_CS::Breaker(float hitEnergy) {
    if (hitEnergy >= Durability) {
        penetrate();
        return true;
    }
    if (hitEnergy >= Sub_Durability) trouble();
    return false;
}

void Damage_Control_CS::Penetration() { penetrate(); }
void Damage_Control_CS::Turret_Broken() {}
void Damage_Control_CS::TurretBroken_Linkage() {}
void Damage_Control_CS::MainBodyBroken_Linkage() {}
void Damage_Control_CS::TrackBroken_Linkage(int) {}
void Damage_Control_CS::Reduce_Turret_Number() {}
void Damage_Control_CS::Set_ChildTurret() {
    if (Type == 2) isChildTurret = true;
}
void Damage_Control_CS::start() {}
void Damage_Control_CS::onJointBreak(float) {}
void Damage_Control_CS::penetrate() {}
void Damage_Control_CS::trouble() {}
void Damage_Control_CS::turretBreak() {}
void Damage_Control_CS::tankDestruction() {}
void Damage_Control_CS::trackBreak() {}
void Damage_Control_CS::trackColliderBreak() {}
void Damage_Control_CS::wheelBreak() {}
Routine Damage_Control_CS::releaseConstraints() { co_return; }

TANKS_REGISTER_COMPONENT(Damage_Control_CS)

} // namespace Morvane::Drokka
