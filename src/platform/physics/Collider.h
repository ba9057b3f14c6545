#pragma once
// Colliders and physic materials. A collider belongs to the rigid body on its own object or on its
// nearest ancestor; without one it is static scenery. Shape fields are read at every physics step, so
// game code may write them; the world rebuilds the shape when they change. Sizes are in the object's
// local frame and scale with it.

#include "platform/core/Component.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

class PhysicsWorld;
class Rigidbody;
namespace physics_detail {
struct ColliderRecord;
}

/// How two materials' values meet. When the two sides differ, the later mode in this list wins.
enum class CombineMode { Average = 0, Minimum = 1, Multiply = 2, Maximum = 3 };

/// Surface values that colliders refer to. It may sit on any object; colliders name it by reference.
class PhysicMaterial : public Component {
public:
    float Dynamic_Friction = 0.6f;  // Friction while sliding. [Limits: >= 0]
    float Static_Friction = 0.6f;   // Friction at rest (below 0.1 m/s of sliding). [Limits: >= 0]
    float Bounciness = 0.0f;        // Share of the normal speed kept after an impact. [Limits: 0..1]
    int Friction_Combine = 0;       // CombineMode of the frictions: 0 average, 1 minimum, 2 multiply, 3 maximum.
    int Bounce_Combine = 0;         // CombineMode of the bounciness, as above.

    static void describe(TypeInfo<PhysicMaterial>& t);
};

class Collider : public Component {
public:
    bool Is_Trigger = false;        // Reports overlaps (trigger calls) and never pushes anything.
    Vec3 Center{0.0f, 0.0f, 0.0f};  // Centre of the shape in the object's frame. [Units: m]
    Ref<PhysicMaterial> Material;   // Surface values; absent: friction 0.6, no bounce.

    /// The body this collider belongs to (its object's or the nearest ancestor's), null when static.
    Rigidbody* attachedRigidbody() const;
    /// World-space bounds of the shape as simulated. False while the collider is not in a world.
    bool bounds(Vec3& min, Vec3& max) const;
    /// Bounds of the shape as its fields and its object's pose and scale give it, in the coordinates of
    /// `frame` (before that frame's scale). Needs no world, so it also serves before the collider has
    /// woken. False for terrain and for values that bound nothing.
    bool boundsIn(const Transform& frame, Vec3& min, Vec3& max) const;

    enum class Shape { Box, Sphere, Capsule, Mesh, Terrain };
    virtual Shape shape() const = 0;

protected:
    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    physics_detail::ColliderRecord* record_ = nullptr;
};

class BoxCollider final : public Collider {
public:
    Vec3 Size{1.0f, 1.0f, 1.0f};    // Edge lengths. Added to an object with a mesh, it fits the mesh bounds. [Units: m] [Limits: > 0]

    static void describe(TypeInfo<BoxCollider>& t);
    Shape shape() const override { return Shape::Box; }

protected:
    void awake() override;
};

class SphereCollider final : public Collider {
public:
    float Radius = 0.5f;            // Scaled by the largest axis of the object's scale. [Units: m] [Limits: > 0]

    static void describe(TypeInfo<SphereCollider>& t);
    Shape shape() const override { return Shape::Sphere; }
};

class CapsuleCollider final : public Collider {
public:
    float Radius = 0.5f;            // [Units: m] [Limits: > 0]
    float Height = 2.0f;            // End to end, caps included; at least twice the radius counts. [Units: m] [Limits: > 0]
    int Direction = 1;              // Axis of the capsule in the object's frame: 0 X, 1 Y, 2 Z.

    static void describe(TypeInfo<CapsuleCollider>& t);
    Shape shape() const override { return Shape::Capsule; }
};

/// A mesh given as data: vertices in the object's frame and, for a triangle mesh, three indices per
/// triangle. Convex uses the hull of the vertices; a triangle mesh suits static scenery and kinematic
/// bodies only (on a dynamic body its hull is used, with a warning).
class MeshCollider final : public Collider {
public:
    std::vector<Vec3> Vertices;     // [Units: m]
    std::vector<int> Triangles;     // Vertex indices, three per triangle.
    bool Convex = false;            // Collide with the convex hull of the vertices.

    static void describe(TypeInfo<MeshCollider>& t);
    Shape shape() const override { return Shape::Mesh; }
};

/// A height field for terrain. Samples lie on a regular grid from the object's origin along +X and +Z;
/// row r (along Z) column c (along X) is Heights[r·Columns + c]. The object's rotation and scale are
/// not applied to the field; keep terrain unrotated.
class TerrainCollider final : public Collider {
public:
    int Columns = 2;                // Samples along X. [Limits: >= 2]
    int Rows = 2;                   // Samples along Z. [Limits: >= 2]
    Vec3 Size{10.0f, 1.0f, 10.0f};  // Extent along X and Z; heights are multiplied by Size.y. [Units: m]
    std::vector<float> Heights;     // Rows·Columns samples; missing samples read as 0. [Units: m before Size.y]

    static void describe(TypeInfo<TerrainCollider>& t);
    Shape shape() const override { return Shape::Terrain; }
    /// Terrain height at a world (x, z), bilinear between samples; the origin's height off the field.
    float sampleHeight(float x, float z) const;
};

/// Supplies the bounds of an object's drawn mesh in its local frame, for boxes fitted to meshes. The
/// render layer registers one; without it boxes keep their size.
using MeshBoundsProvider = std::function<bool(const GameObject& object, Vec3& centre, Vec3& size)>;
void setMeshBoundsProvider(MeshBoundsProvider provider);

} // namespace platform
