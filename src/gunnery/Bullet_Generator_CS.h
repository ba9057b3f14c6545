#pragma once

#include "platform/core/Component.h"

#include <string>

namespace platform {
class PhysicMaterial;
}

namespace Morvane::Drokka {

class AI_CS;

/// The muzzle of one barrel. It holds an armour-piercing (type 0) and a high-explosive (type 1)
/// shell design and, whenever its barrel fires, builds a free-flying shell from scratch (mesh, rigid
/// body, collider, optional trail and the shell's brain) and launches it at the muzzle speed. The
/// player switches the type with "v"; an AI tank takes the type its AI driver prefers.
///
/// Meshes are the platform's primitive names ("cylinder", "sphere", "box"); materials and trail
/// materials are texture paths; effects are template paths.
class Bullet_Generator_CS : public platform::Component {
public:
    // Armour-piercing design.
    std::string Bullet_Mesh;
    std::string Bullet_Material;
    float Bullet_Mass = 5.0f;                                 // [Units: kg]
    float Bullet_Drag = 0.05f;
    platform::Ref<platform::PhysicMaterial> Bullet_PhysicMat; // Surface of the AP collider.
    platform::Vec3 Bullet_Scale{0.762f, 0.762f, 0.762f};
    float Bullet_Force = 250.0f;                              // Muzzle speed. [Units: m/s]
    platform::Vec3 BoxCollider_Scale{1.0f, 1.0f, 1.0f};      // Factor on the box fitted to the mesh.
    float Delete_Time = 5.0f;                                 // Shell lifetime. [Units: s]
    std::string MuzzleFire_Object;
    std::string Impact_Object;
    std::string Ricochet_Object;
    bool Trail_Flag = false;
    std::string Trail_Material;
    float Trail_Start_Width = 0.01f;                          // [Units: m]
    float Trail_End_Width = 0.2f;                             // [Units: m]
    float Trail_Time = 0.1f;                                  // [Units: s]

    // High-explosive design.
    std::string Bullet_Mesh_HE;
    std::string Bullet_Material_HE;
    float Bullet_Mass_HE = 5.0f;
    float Bullet_Drag_HE = 0.05f;
    platform::Vec3 Bullet_Scale_HE{0.762f, 0.762f, 0.762f};
    float Bullet_Force_HE = 250.0f;
    platform::Vec3 BoxCollider_Scale_HE{1.0f, 1.0f, 1.0f};
    float Delete_Time_HE = 5.0f;
    std::string MuzzleFire_Object_HE;
    float Explosion_Force = 60000.0f;                         // Peak blast force and centre damage. [Units: N]
    float Explosion_Radius = 20.0f;                           // [Units: m]
    std::string Explosion_Object;
    bool Trail_Flag_HE = false;
    std::string Trail_Material_HE;
    float Trail_Start_Width_HE = 0.01f;
    float Trail_End_Width_HE = 0.2f;
    float Trail_Time_HE = 0.1f;

    // Common.
    float Offset = 0.5f;          // The shell starts this far ahead of the muzzle. [Units: m]
    bool Debug_Flag = false;      // Shells log their damage values.
    int Bullet_Type = 0;          // 0 armour-piercing, 1 high-explosive.

    static void describe(platform::TypeInfo<Bullet_Generator_CS>& t);

    void Fire_Linkage(int direction);
    void Set_Barrel_Type(int type);
    void Set_Input_Type(int type);
    void Set_Tank_ID(int id);
    void Receive_Current_ID(int id);
    void Get_AI(AI_CS* ai);

    bool isCurrentForTests() const { return isCurrent; }
    float attackMultiplierForTests() const { return attackMultiplier; }

private:
    void start() override;
    void update() override;

    int barrelType = 0;
    float attackMultiplier = 1.0f;
    platform::Transform* thisTransform = nullptr;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
};

} // namespace Morvane::Drokka
