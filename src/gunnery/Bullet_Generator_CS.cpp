/*
 * Turns a fire message into a flying shell. Between shots, messages and the player's key settle
 * which barrel number this muzzle answers to, whether it listens to the key, and which shell type
 * is loaded. Fire_Linkage then picks the matching half of the design fields, assembles the shell
 * inside one scene batch, and after the batch adjusts the collider and sets the velocity. The
 * shell's Bullet_Control_CS is handed the hit data and takes over from there.
 */
#include "gunnery/Bullet_Generator_CS.h"

#include "ai/AI_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "gunnery/Bullet_Control_CS.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/TrailRenderer.h"
#include "scenario/Event_Controller_CS.h"

namespace Morvane::Drokka {

using namespace platform;

void Bullet_Generator_CS::describe(TypeInfo<Bullet_Generator_CS>& t) {
    using G = Bullet_Generator_CS;
    t.field("Bullet_Mesh", &G::Bullet_Mesh, "AP shell mesh: a primitive name.");
    t.field("Bullet_Material", &G::Bullet_Material, "AP shell texture.");
    t.field("Bullet_Mass", &G::Bullet_Mass, "AP shell mass. [Units: kg]");
    t.field("Bullet_Drag", &G::Bullet_Drag, "AP shell linear drag.");
    t.field("Bullet_PhysicMat", &G::Bullet_PhysicMat, "Surface of the AP shell's collider.");
    t.field("Bullet_Scale", &G::Bullet_Scale, "Local scale of the AP shell.");
    t.field("Bullet_Force", &G::Bullet_Force, "AP muzzle speed, set as the initial velocity. [Units: m/s]");
    t.field("BoxCollider_Scale", &G::BoxCollider_Scale, "Factor on the AP collider box.");
    t.field("Delete_Time", &G::Delete_Time, "AP shell lifetime. [Units: s]");
    t.field("MuzzleFire_Object", &G::MuzzleFire_Object, "AP muzzle flash template.");
    t.field("Impact_Object", &G::Impact_Object, "AP effect for a hit without armour.");
    t.field("Ricochet_Object", &G::Ricochet_Object, "AP effect for a hit on armour.");
    t.field("Trail_Flag", &G::Trail_Flag, "Give AP shells a trail.");
    t.field("Trail_Material", &G::Trail_Material, "AP trail texture.");
    t.field("Trail_Start_Width", &G::Trail_Start_Width, "[Units: m]");
    t.field("Trail_End_Width", &G::Trail_End_Width, "[Units: m]");
    t.field("Trail_Time", &G::Trail_Time, "AP trail length. [Units: s]");
    t.field("Bullet_Mesh_HE", &G::Bullet_Mesh_HE, "HE shell mesh: a primitive name.");
    t.field("Bullet_Material_HE", &G::Bullet_Material_HE, "HE shell texture.");
    t.field("Bullet_Mass_HE", &G::Bullet_Mass_HE, "[Units: kg]");
    t.field("Bullet_Drag_HE", &G::Bullet_Drag_HE, "HE shell linear drag.");
    t.field("Bullet_Scale_HE", &G::Bullet_Scale_HE, "Local scale of the HE shell.");
    t.field("Bullet_Force_HE", &G::Bullet_Force_HE, "HE muzzle speed. [Units: m/s]");
    t.field("BoxCollider_Scale_HE", &G::BoxCollider_Scale_HE, "Factor on the HE collider box.");
    t.field("Delete_Time_HE", &G::Delete_Time_HE, "HE shell lifetime. [Units: s]");
    t.field("MuzzleFire_Object_HE", &G::MuzzleFire_Object_HE, "HE muzzle flash template.");
    t.field("Explosion_Force", &G::Explosion_Force, "Peak blast force, also the damage at the centre. [Units: N]");
    t.field("Explosion_Radius", &G::Explosion_Radius, "[Units: m]");
    t.field("Explosion_Object", &G::Explosion_Object, "HE explosion template.");
    t.field("Trail_Flag_HE", &G::Trail_Flag_HE, "Give HE shells a trail.");
    t.field("Trail_Material_HE", &G::Trail_Material_HE, "HE trail texture.");
    t.field("Trail_Start_Width_HE", &G::Trail_Start_Width_HE, "[Units: m]");
    t.field("Trail_End_Width_HE", &G::Trail_End_Width_HE, "[Units: m]");
    t.field("Trail_Time_HE", &G::Trail_Time_HE, "[Units: s]");
    t.field("Offset", &G::Offset, "The shell starts this far ahead of the muzzle. [Units: m]");
    t.field("Debug_Flag", &G::Debug_Flag, "Shells log their damage values.");
    t.field("Bullet_Type", &G::Bullet_Type, "0 armour-piercing, 1 high-explosive.");
    // Cannon_Fire_CS::fire broadcasts this exact string, so the name here and the one there have
    // to change together.
    t.handler("Fire_Linkage", &G::Fire_Linkage);
    t.handler("Set_Barrel_Type", &G::Set_Barrel_Type);
    t.handler("Set_Input_Type", &G::Set_Input_Type);
    t.handler("Set_Tank_ID", &G::Set_Tank_ID);
    t.handler("Receive_Current_ID", &G::Receive_Current_ID);
    t.handler("Get_AI", &G::Get_AI);
}

// The multiplier is looked up once, so a later change on the event or the tank does not reach this
// muzzle. With neither found it stays at 1.
void Bullet_Generator_CS::start() {
    thisTransform = &transform();
    // A tank spawned by a level event takes its multiplier from that event while the event exists.
    if (const auto* event = gameObject().getComponentInParent<Event_Controller_CS>(true))
        attackMultiplier = event->Attack_Multiplier;
    else if (auto* identity = gameObject().getComponentInParent<Tank_ID_Control_CS>())
        attackMultiplier = identity->Attack_Multiplier;
}

// The key swaps 1 to 0 and anything else to 1, so a type outside the two known ones becomes 1 on
// the first press.
void Bullet_Generator_CS::update() {
    if (!isCurrent) return;
    const Input* input = engine().service<Input>();
    if (input && input->getKeyDown("v")) Bullet_Type = Bullet_Type == 1 ? 0 : 1;
}

// Receive_Current_ID compares against the stored ID and input type, so both have to arrive before
// it does; until then they are 0 and 4.
void Bullet_Generator_CS::Set_Barrel_Type(int type) { barrelType = type; }
void Bullet_Generator_CS::Set_Input_Type(int type) { inputType = type; }
void Bullet_Generator_CS::Set_Tank_ID(int id) { myID = id; }

// A matching ID does not make an AI gun (input type 10) current. It leaves the flag as it was,
// which is false unless the gun became current earlier under another input type.
void Bullet_Generator_CS::Receive_Current_ID(int id) {
    if (id != myID) isCurrent = false;
    else if (inputType != 10) isCurrent = true;
}

// Copies the preference once; a null driver leaves the loaded type alone.
void Bullet_Generator_CS::Get_AI(AI_CS* ai) {
    if (ai) Bullet_Type = ai->Bullet_Type;
}

// Type 0 barrels answer both directions; for direction 1 a barrel of type 1 fires and one of type
// 2 returns. An unknown shell type returns before the flash too, while the gun that sent the
// message still recoils and reloads, as it gets no answer.
void Bullet_Generator_CS::Fire_Linkage(int direction) {
    if (barrelType != 0 && barrelType != direction) return;
    if (Bullet_Type != 0 && Bullet_Type != 1) return;
    const bool ap = Bullet_Type == 0;
    Transform& muzzle = transform();
    Scene& s = scene();

    const std::string& flash = ap ? MuzzleFire_Object : MuzzleFire_Object_HE;
    if (!flash.empty()) engine().content().instantiate(s, flash, muzzle.position(), muzzle.rotation(), &gameObject());

    GameObject& shell = s.createObject(ap ? "Bullet_AP" : "Bullet_HE");
    // The shell takes the muzzle's rotation, so its own forward is the firing line that the launch
    // velocity uses below.
    shell.transform().setPose(muzzle.position() + muzzle.forward() * Offset, muzzle.rotation());
    shell.transform().setLocalScale(ap ? Bullet_Scale : Bullet_Scale_HE);

    // The parts are woken together, so the box fits the mesh and the brain finds its body.
    shell.reserveComponents(5);
    s.beginBatch();
    auto* mesh = shell.addComponent<MeshRenderer>();
    mesh->Mesh = ap ? Bullet_Mesh : Bullet_Mesh_HE;
    mesh->Texture = ap ? Bullet_Material : Bullet_Material_HE;
    auto* body = shell.addComponent<Rigidbody>();
    body->Mass = ap ? Bullet_Mass : Bullet_Mass_HE;
    body->Drag = ap ? Bullet_Drag : Bullet_Drag_HE;
    auto* box = shell.addComponent<BoxCollider>();
    if (ap) box->Material = Bullet_PhysicMat;
    if (ap ? Trail_Flag : Trail_Flag_HE) {
        auto* trail = shell.addComponent<TrailRenderer>();
        trail->Start_Width = ap ? Trail_Start_Width : Trail_Start_Width_HE;
        trail->End_Width = ap ? Trail_End_Width : Trail_End_Width_HE;
        trail->Time = ap ? Trail_Time : Trail_Time_HE;
        trail->Texture = ap ? Trail_Material : Trail_Material_HE;
    }
    auto* brain = shell.addComponent<Bullet_Control_CS>();
    brain->Type = Bullet_Type;
    brain->Attack_Multiplier = attackMultiplier;
    // Searched anew at each shot, unlike the multiplier. Without a tank identity above the muzzle
    // the reference stays empty.
    if (auto* identity = gameObject().getComponentInParent<Tank_ID_Control_CS>(true)) brain->shooter.reset(&identity->gameObject());
    brain->Debug_Flag = Debug_Flag;
    // Just the fields of the chosen type are filled: an AP shell keeps a blast force and radius of
    // 0, an HE shell keeps its impact and ricochet templates unset.
    if (ap) {
        brain->Delete_Time = Delete_Time;
        brain->Impact_Object = Impact_Object;
        brain->Ricochet_Object = Ricochet_Object;
    } else {
        brain->Delete_Time = Delete_Time_HE;
        brain->Explosion_Force = Explosion_Force;
        brain->Explosion_Radius = Explosion_Radius;
        brain->Explosion_Object = Explosion_Object;
    }
    s.endBatch();

    // This has to follow endBatch: the box is fitted to the mesh when the parts wake, and a factor
    // applied earlier would scale the unfitted size. A fitted side of 0.2 with a factor of 1.5
    // becomes 0.3.
    const Vec3 factor = ap ? BoxCollider_Scale : BoxCollider_Scale_HE;
    box->Size = box->Size * factor;
    // Mass plays no part: at 250 both a 5 kg and a 10 kg shell leave at 250 m/s. The tank's own
    // motion is not added.
    body->setVelocity(shell.transform().forward() * (ap ? Bullet_Force : Bullet_Force_HE));
}

TANKS_REGISTER_COMPONENT(Bullet_Generator_CS)

} // namespace Morvane::Drokka
