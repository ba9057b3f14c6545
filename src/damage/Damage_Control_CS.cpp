/*
 * Judges hits on the pieces of a tank and carries each break on to the pieces that depend on it. A
 * hit enters at Breaker, which chooses between a break and a trouble, and penetrate picks the kind
 * of break by Type. Breaks travel as messages to a parent or down a subtree, where handlers can
 * lead back into the same break functions, so a shot into armour can end in tankDestruction. Those
 * functions clear isLiving before they send, which stops a message that comes back to a broken
 * piece.
 */
#include "damage/Damage_Control_CS.h"

#include "framework/MainBody_Setting_CS.h"
#include "gunnery/Cannon_Fire_CS.h"
#include "gunnery/Turret_Horizontal_CS.h"
#include "mobility/Drive_Wheel_CS.h"
#include "mobility/Static_Track_CS.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/nav/NavObstacle.h"
#include "platform/physics/Collider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/store/KeyValueStore.h"
#include "shell/GameManager.h"

#include <iomanip>
#include <sstream>
#include <vector>

namespace Morvane::Drokka {

using namespace platform;

namespace {

// Null when the chain of parents is shorter than `levels`, so callers must test the result; 0
// levels gives the object itself.
GameObject* ancestor(GameObject& o, int levels) {
    GameObject* a = &o;
    for (int i = 0; i < levels && a; ++i) a = a->parent();
    return a;
}

void hideMesh(GameObject& o) {
    if (auto* mesh = o.getComponent<MeshRenderer>()) mesh->setEnabled(false);
}

} // namespace

void Damage_Control_CS::describe(TypeInfo<Damage_Control_CS>& t) {
    t.field("Type", &Damage_Control_CS::Type,
            "Kind of piece: 1 armour collider, 2 turret, 3 cannon, 4 barrel, 5 main body, 6 physics track piece, "
            "7 nothing, 8 physics wheel, 9 track collider of a static track.");
    t.field("Mass", &Damage_Control_CS::Mass, "Mass of a turret that falls off (type 2). [Units: kg]");
    t.field("Direction", &Damage_Control_CS::Direction,
            "Track side, 0 left, 1 right: set for track pieces, computed at start-up for track colliders.");
    t.field("Durability", &Damage_Control_CS::Durability, "A hit at or above this penetrates the piece.");
    t.field("Sub_Durability", &Damage_Control_CS::Sub_Durability, "A hit at or above this (below Durability) is a trouble.");
    t.field("Trouble_Time", &Damage_Control_CS::Trouble_Time, "Length of a trouble and of its effect. [Units: s]");
    t.field("Coming_Off", &Damage_Control_CS::Coming_Off, "A broken turret falls off as a loose body (type 2).");
    t.field("Damage_Effect_Object", &Damage_Control_CS::Damage_Effect_Object,
            "Template left on the main body when the turret breaks (type 2).");
    t.field("Trouble_Effect_Object", &Damage_Control_CS::Trouble_Effect_Object,
            "Template shown during a trouble (types 2, 3, 4); it must carry a receiver of Set_Delete_Count.");
    t.field("Turret_Number", &Damage_Control_CS::Turret_Number, "Turrets still working (type 5).");
    t.field("Linked_Transform", &Damage_Control_CS::Linked_Transform,
            "The static track that a track collider belongs to (type 9).");
    // Messages find their handlers by these strings, so a name changed here must change in the
    // send and broadcast calls too.
    t.handler("Penetration", &Damage_Control_CS::Penetration);
    t.handler("Turret_Broken", &Damage_Control_CS::Turret_Broken);
    t.handler("TurretBroken_Linkage", &Damage_Control_CS::TurretBroken_Linkage);
    t.handler("MainBodyBroken_Linkage", &Damage_Control_CS::MainBodyBroken_Linkage);
    t.handler("TrackBroken_Linkage", &Damage_Control_CS::TrackBroken_Linkage);
    t.handler("Reduce_Turret_Number", &Damage_Control_CS::Reduce_Turret_Number);
    t.handler("Set_ChildTurret", &Damage_Control_CS::Set_ChildTurret);
    t.routine("Disable_Constraints", &Damage_Control_CS::Disable_Constraints);
    t.method("Breaker", &Damage_Control_CS::Breaker);
}

void Damage_Control_CS::start() {
    GameObject& self = gameObject();
    if (self.compareTag("PlayerBody")) {
        const int endless = engine().store().getInt("endless", 0);
        if (endless == 0) {
            // The player's health is the sum of both thresholds: with the default 1 and 1 it is 2.
            // An "endless" value other than 0 or 1 sets neither health nor Durability.
            if (GameManager::instance) GameManager::instance->playerHealth = Durability + Sub_Durability;
            std::ostringstream s;
            // The value follows the word with no blank between. Enough digits that a health in the
            // millions is not written in exponent form.
            s << std::setprecision(9) << "heaalth" << (Durability + Sub_Durability);
            log::info(s.str());
        } else if (endless == 1) {
            // The endless mode is lost only by the health bar: a tank whose turret is shot off
            // keeps driving, as it would with a body that cannot be penetrated.
            Durability = kInfinity;
            // The infinite threshold stops only hits judged by Breaker. Penetration from an armour
            // collider and the loss of the last turret reach tankDestruction without comparing
            // energies, so they need this flag.
            neverBreaks = true;
        }
    }

    if (Type == 9) {
        std::vector<Collider*> colliders;
        self.getComponents(colliders);
        for (Collider* c : colliders) c->Is_Trigger = true;
        hideMesh(self);
        const GameObject* parent = self.parent();
        const bool onStaticTrack = parent && parent->getComponent<Static_Track_CS>();
        const Vec3& local = transform().localPosition();
        // Replaces the configured side by one read from the local position: below a static track y
        // = 0.8 gives 0 (left), elsewhere x = -0.8 does. Exactly zero counts as right in both
        // cases.
        if (onStaticTrack) Direction = local.y > 0.0f ? 0 : 1;
        else Direction = local.x < 0.0f ? 0 : 1;
    } else if (Type == 1) {
        hideMesh(self);
    }
}

void Damage_Control_CS::effectError(std::string_view field, const std::string& path) const {
    log::error("'" + gameObject().path() + "': Damage_Control_CS cannot create its " + std::string(field) + " '" +
               path + "'; the break goes on without the effect.");
}

// With Durability 100 and Sub_Durability 60, an energy of 120 penetrates, 75 starts a trouble and
// 40 does nothing. When both thresholds are equal, as by default, no hit can start a trouble. True
// tells that the threshold was reached, even if the piece was already broken or its type does
// nothing.
bool Damage_Control_CS::Breaker(float hitEnergy) {
    if (hitEnergy >= Durability) {
        penetrate();
        return true;
    }
    if (hitEnergy >= Sub_Durability) trouble();
    return false;
}

void Damage_Control_CS::penetrate() {
    switch (Type) {
    case 1:
        if (!isLiving) return;
        isLiving = false;
        // The parent is penetrated outright, whatever its own Durability, so a thin plate on a
        // strong body decides the fate of that body.
        if (GameObject* parent = gameObject().parent()) scene().sendMessage(*parent, "Penetration");
        scene().remove(gameObject());
        return;
    case 2: turretBreak(); return;
    case 3:
        // The cannon sits below "Cannon_Base", whose parent is "Turret_Base".
        if (GameObject* base = ancestor(gameObject(), 2)) scene().broadcastMessage(*base, "Turret_Broken");
        // Only this component goes; the cannon object stays below its base. The broadcast reaches
        // every piece under the turret base, but only one of type 2 answers it.
        scene().remove(*this);
        return;
    case 4:
        // The barrel sits below "Barrel_Base", below "Cannon_Base", below "Turret_Base".
        if (GameObject* base = ancestor(gameObject(), 3)) scene().broadcastMessage(*base, "Turret_Broken");
        scene().remove(*this);
        return;
    case 5: tankDestruction(); return;
    case 6: trackBreak(); return;
    case 8: wheelBreak(); return;
    case 9: trackColliderBreak(); return;
    default: return; // type 7 and unknown types have no behaviour
    }
}

// Hands the trouble to the component that suffers it and shows the effect only when that
// component's Trouble returns true, so a refused trouble creates no second effect.
void Damage_Control_CS::trouble() {
    // The turret's traverse sits on "Turret_Base", the firing component on "Cannon_Base". Either is gone
    // once its turret has broken, and then a trouble does nothing.
    GameObject* target = nullptr;
    bool started = false;
    switch (Type) {
    case 2:
        target = gameObject().parent();
        if (auto* traverse = target ? target->getComponent<Turret_Horizontal_CS>() : nullptr)
            started = !traverse->removalPending() && traverse->Trouble(Trouble_Time);
        break;
    case 3:
    case 4:
        // Both ways end at "Cannon_Base": one level up from the cannon, two from the barrel.
        target = Type == 3 ? gameObject().parent() : ancestor(gameObject(), 2);
        if (auto* firing = target ? target->getComponent<Cannon_Fire_CS>() : nullptr)
            started = !firing->removalPending() && firing->Trouble(Trouble_Time);
        break;
    default: return;
    }
    if (!started) return;
    if (Trouble_Effect_Object.empty()) return;
    // `started` can be true only if a target was found, so the pointer is not null here.
    Transform& at = target->transform();
    GameObject* effect =
        engine().content().instantiate(scene(), Trouble_Effect_Object, at.position(), at.rotation(), target);
    if (!effect) {
        effectError("Trouble_Effect_Object", Trouble_Effect_Object);
        return;
    }
    // The effect ends with the trouble; a template without a receiver is a content error.
    scene().sendMessage(*effect, "Set_Delete_Count", MessageArg(Trouble_Time), true);
}

void Damage_Control_CS::turretBreak() {
    if (!isLiving) return;
    isLiving = false;
    GameObject* base = gameObject().parent();
    // The main body is the grandparent of the turret base. It is looked up before the base gets a
    // new parent below, because afterwards the same climb would end elsewhere.
    GameObject* body = base ? ancestor(*base, 2) : nullptr;
    if (!base) {
        scene().remove(*this);
        return;
    }
    // The effect hangs on the body rather than on the base, so it stays with the hull when the
    // turret comes off.
    if (!Damage_Effect_Object.empty() && body) {
        Transform& at = base->transform();
        if (!engine().content().instantiate(scene(), Damage_Effect_Object, at.position(), at.rotation(), body))
            effectError("Damage_Effect_Object", Damage_Effect_Object);
    }
    // Removes the armour under the base and ends the damage handling of its gun pieces. A turret
    // riding on this one hears it too, but its own type 2 piece does not react.
    scene().broadcastMessage(*base, "TurretBroken_Linkage");
    if (Coming_Off) {
        // A base that already has a rigidbody keeps that body's mass; `Mass` applies only to one
        // added here.
        if (!base->getComponent<Rigidbody>()) base->addComponent<Rigidbody>()->Mass = Mass;
        GameObject* root = body ? body->parent() : nullptr;
        base->transform().setParent(root ? &root->transform() : nullptr, true);
    }
    // Sent last, since the body may go straight on into tankDestruction. The broadcast from there
    // finds this turret no longer living and passes it by.
    if (!isChildTurret && body) scene().sendMessage(*body, "Reduce_Turret_Number");
    scene().remove(*this);
}

void Damage_Control_CS::tankDestruction() {
    if (!isLiving || neverBreaks) return;
    isLiving = false;
    GameObject& body = gameObject();
    // Starting at the body's parent also reaches what lies beside the body, such as a turret that
    // came off earlier. A body without a parent starts at itself.
    GameObject* root = body.parent() ? body.parent() : &body;
    // Each living turret breaks on this message and reports back with Reduce_Turret_Number, which
    // the body ignores because isLiving is already false.
    scene().broadcastMessage(*root, "MainBodyBroken_Linkage");
    // A kinematic body already got its obstacle in MainBody_Setting_CS::awake, and that one is
    // kept as it is.
    if (!body.getComponent<NavObstacle>()) {
        auto* obstacle = body.addComponent<NavObstacle>();
        obstacle->Carve = true;
        obstacle->Move_Threshold = 1.0f;
        // The footprint of the wreck as it stands, its turrets fallen off.
        obstacle->fitToBody();
    }
    startRoutine(Disable_Constraints());
}

Routine Damage_Control_CS::Disable_Constraints() {
    co_await nextFixedStep();
    if (auto* rb = gameObject().getComponent<Rigidbody>()) rb->Constraints = 0;
    // The component can go only now, because the routine runs on it; tankDestruction therefore
    // leaves the removal to this line.
    scene().remove(*this);
}

void Damage_Control_CS::trackBreak() {
    if (!isLiving) return;
    isLiving = false;
    if (auto* hinge = gameObject().getComponent<HingeJoint>()) {
        hinge->setEnabled(false);
        scene().remove(*hinge);
    }
    // This piece has not detached itself yet: it does so when the broadcast reaches its own
    // TrackBroken_Linkage. It must still hang in the tank's tree here, or topmost() would not lead
    // to the other pieces.
    scene().broadcastMessage(gameObject().topmost(), "TrackBroken_Linkage", MessageArg(Direction));
}

void Damage_Control_CS::trackColliderBreak() {
    if (!isLiving) return;
    isLiving = false;
    // Stabilizer_CS components on the same side listen for this message as well and remove
    // themselves, so those parts are no longer held in line.
    scene().broadcastMessage(gameObject().topmost(), "TrackBroken_Linkage", MessageArg(Direction));
    if (GameObject* linked = Linked_Transform.get()) scene().sendMessage(*linked, "Start_Breaking");
    scene().remove(gameObject());
}

void Damage_Control_CS::wheelBreak() {
    if (!isLiving) return;
    isLiving = false;
    GameObject& self = gameObject();
    if (auto* hinge = self.getComponent<HingeJoint>()) {
        hinge->setEnabled(false);
        scene().remove(*hinge);
    }
    // Disabled at once as well: the removals wait for the end of the frame, and the drive would
    // write its drag again in the physics steps left in this frame.
    if (auto* drive = self.getComponent<Drive_Wheel_CS>()) {
        drive->setEnabled(false);
        scene().remove(*drive);
    }
    // A stabiliser left running would keep writing the wheel's local height and rotation, and the
    // wheel could not roll away.
    if (auto* stabilizer = self.getComponent<Stabilizer_CS>()) {
        stabilizer->setEnabled(false);
        scene().remove(*stabilizer);
    }
    if (auto* rb = self.getComponent<Rigidbody>()) rb->Angular_Drag = 0.05f;
    std::vector<MeshCollider*> meshes;
    self.getComponents(meshes);
    // The sphere is given up only when a mesh collider can take over; a wheel without one keeps
    // its sphere and so still has a shape.
    if (!meshes.empty()) {
        // The loose wheel rolls on its real shape.
        if (auto* sphere = self.getComponent<SphereCollider>()) {
            sphere->setEnabled(false);
            scene().remove(*sphere);
        }
        for (MeshCollider* m : meshes) m->setEnabled(true);
    }
    self.setLayer(0);
    self.transform().setParent(nullptr, true);
    scene().remove(self, 20.0f);
}

void Damage_Control_CS::Penetration() { penetrate(); }

void Damage_Control_CS::Turret_Broken() {
    if (Type == 2) turretBreak();
}

void Damage_Control_CS::TurretBroken_Linkage() {
    if (!isLiving) return;
    if (Type == 1) {
        isLiving = false;
        scene().remove(gameObject());
    } else if (Type == 3 || Type == 4) {
        // The removal waits for the end of the frame, so another hit in this frame can still
        // broadcast Turret_Broken; the turret, no longer living, ignores it.
        scene().remove(*this);
    }
}

void Damage_Control_CS::MainBodyBroken_Linkage() {
    // Gun pieces need no case here: the turret's own break sends them TurretBroken_Linkage.
    if (!isLiving) return;
    if (Type == 2) {
        turretBreak();
    } else if (Type == 1) {
        isLiving = false;
        scene().remove(gameObject());
    }
}

void Damage_Control_CS::TrackBroken_Linkage(int direction) {
    // isLiving is deliberately not tested: the piece that started the break has already cleared it
    // and still has to detach or vanish through this handler.
    if (direction != Direction) return;
    if (Type == 9) {
        isLiving = false;
        scene().remove(gameObject());
    } else if (Type == 6) {
        isLiving = false;
        transform().setParent(nullptr, true);
        scene().remove(gameObject(), 20.0f);
    }
}

void Damage_Control_CS::Reduce_Turret_Number() {
    if (Type != 5 || !isLiving) return;
    // With two counted turrets the first loss leaves 1 and the tank fights on; the second leaves 0
    // and destroys it.
    Turret_Number -= 1;
    if (Turret_Number <= 0) tankDestruction();
}

void Damage_Control_CS::Set_ChildTurret() {
    // Without this mark, a tank with Turret_Number 1 would be destroyed by losing the small turret
    // on top of its main one.
    if (Type == 2) isChildTurret = true;
}

void Damage_Control_CS::onJointBreak(float) {
    // A track joint torn by force takes the same path as a penetrating hit; other types ignore a
    // broken joint.
    if (Type == 6) trackBreak();
}

TANKS_REGISTER_COMPONENT(Damage_Control_CS)

} // namespace Morvane::Drokka
