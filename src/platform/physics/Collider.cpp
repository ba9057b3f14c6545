/*
 * Describes the collider components' fields, ties colliders to the physics world and answers
 * questions about their shapes. Enabling adds a collider to the world and disabling removes it;
 * attachedRigidbody and bounds depend on that registration, while boundsIn works from the fields
 * and transforms alone. A box left at its defaults takes the drawn mesh's bounds from a provider
 * shared by the whole process, through the same meshFit on waking and in boundsIn, so both agree.
 */
#include "platform/physics/PhysicsInternal.h"

#include "platform/core/Scene.h"

#include <algorithm>
#include <cmath>

namespace platform {

using namespace physics_detail;

namespace {
// A function-local static is built on first use, so a provider can be set even during another
// source file's static initialisation.
MeshBoundsProvider& meshBounds() {
    static MeshBoundsProvider p;
    return p;
}
} // namespace

// An empty provider turns the fitting off; boxes that have already woken keep the size they took.
void setMeshBoundsProvider(MeshBoundsProvider provider) { meshBounds() = std::move(provider); }

namespace {
/// A box that still has the default size fits the drawn mesh, when there is one: `centre` and `size`
/// become the mesh bounds.
void meshFit(const BoxCollider& box, Vec3& centre, Vec3& size) {
    // The comparison is exact and covers both fields: moving Center alone is enough to keep a box
    // from being fitted.
    if (box.Size != Vec3(1.0f) || box.Center != Vec3(0.0f) || !meshBounds()) return;
    Vec3 c, z;
    // The answer goes into locals first, so a failed or non-finite one leaves `centre` and `size`
    // as the caller set them.
    if (meshBounds()(box.gameObject(), c, z) && isFinite(c) && isFinite(z)) {
        centre = c;
        size = z;
    }
}
} // namespace

void PhysicMaterial::describe(TypeInfo<PhysicMaterial>& t) {
    t.field("Dynamic_Friction", &PhysicMaterial::Dynamic_Friction, "Friction while sliding. [Limits: >= 0]");
    t.field("Static_Friction", &PhysicMaterial::Static_Friction, "Friction at rest. [Limits: >= 0]");
    t.field("Bounciness", &PhysicMaterial::Bounciness, "Share of the normal speed kept. [Limits: 0..1]");
    t.field("Friction_Combine", &PhysicMaterial::Friction_Combine, "0 average, 1 minimum, 2 multiply, 3 maximum.");
    t.field("Bounce_Combine", &PhysicMaterial::Bounce_Combine, "0 average, 1 minimum, 2 multiply, 3 maximum.");
}

namespace {
// &Collider::Center has the type Vec3 Collider::*; the casts turn such pointers into members of T,
// to match TypeInfo<T>.
template <class T> void describeCollider(TypeInfo<T>& t) {
    t.field("Is_Trigger", static_cast<bool T::*>(&Collider::Is_Trigger), "Reports overlaps and never pushes.");
    t.field("Center", static_cast<Vec3 T::*>(&Collider::Center), "Centre of the shape in the object's frame. [Units: m]");
    t.field("Material", static_cast<Ref<PhysicMaterial> T::*>(&Collider::Material), "Surface values; absent: friction 0.6, no bounce.");
}
} // namespace

void BoxCollider::describe(TypeInfo<BoxCollider>& t) {
    describeCollider(t);
    t.field("Size", &BoxCollider::Size, "Edge lengths. [Units: m] [Limits: > 0]");
}

void SphereCollider::describe(TypeInfo<SphereCollider>& t) {
    describeCollider(t);
    t.field("Radius", &SphereCollider::Radius, "[Units: m] [Limits: > 0]");
}

void CapsuleCollider::describe(TypeInfo<CapsuleCollider>& t) {
    describeCollider(t);
    t.field("Radius", &CapsuleCollider::Radius, "[Units: m] [Limits: > 0]");
    t.field("Height", &CapsuleCollider::Height, "End to end, caps included. [Units: m] [Limits: > 0]");
    t.field("Direction", &CapsuleCollider::Direction, "Axis in the object's frame: 0 X, 1 Y, 2 Z.");
}

void MeshCollider::describe(TypeInfo<MeshCollider>& t) {
    describeCollider(t);
    t.field("Vertices", &MeshCollider::Vertices, "Points in the object's frame. [Units: m]");
    t.field("Triangles", &MeshCollider::Triangles, "Vertex indices, three per triangle.");
    t.field("Convex", &MeshCollider::Convex, "Collide with the convex hull of the vertices.");
}

void TerrainCollider::describe(TypeInfo<TerrainCollider>& t) {
    describeCollider(t);
    t.field("Columns", &TerrainCollider::Columns, "Samples along X. [Limits: >= 2]");
    t.field("Rows", &TerrainCollider::Rows, "Samples along Z. [Limits: >= 2]");
    t.field("Size", &TerrainCollider::Size, "Extent along X and Z; heights times Size.y. [Units: m]");
    t.field("Heights", &TerrainCollider::Heights, "Rows*Columns samples, row-major along Z. [Units: m before Size.y]");
}

TANKS_REGISTER_COMPONENT(PhysicMaterial)
TANKS_REGISTER_COMPONENT(BoxCollider)
TANKS_REGISTER_COMPONENT(SphereCollider)
TANKS_REGISTER_COMPONENT(CapsuleCollider)
TANKS_REGISTER_COMPONENT(MeshCollider)
TANKS_REGISTER_COMPONENT(TerrainCollider)

void Collider::onEnable() {
    if (PhysicsWorld* w = physicsWorldOf(gameObject())) w->addCollider(*this);
}

void Collider::onDisable() {
    if (world_) world_->removeCollider(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
    if (!record_ || !world_) return nullptr;
    world_->impl().syncStructure();
    // The record is tested again because the sync may change it, which would make the check above
    // stale.
    return record_ && record_->owner ? record_->owner->component : nullptr;
}

bool Collider::bounds(Vec3& min, Vec3& max) const {
    if (!world_ || !record_) return false;
    world_->sync();
    const ColliderRecord& r = *record_;
    if (!r.shape) return false;
    btTransform t;
    // A collider with its own object in the world uses that pose. Otherwise the pose is composed,
    // read from right to left: the collider's offset, then out of the principal frame, then the
    // body's pose in the world.
    if (r.object && r.objectInWorld) t = r.object->getWorldTransform();
    else if (r.owner && r.owner->inWorld) t = r.owner->body->getWorldTransform() * r.owner->principal.inverse() * r.offset;
    else return false;
    btVector3 lo, hi;
    r.shape->getAabb(t, lo, hi);
    min = fromBt(lo);
    max = fromBt(hi);
    return true;
}

bool Collider::boundsIn(const Transform& frame, Vec3& min, Vec3& max) const {
    const Transform& own = transform();
    const Vec3 s = glm::abs(own.lossyScale());
    // The radii below are divided by each scale, so a zero on one axis cannot be worked with.
    if (!isFinite(s) || s.x == 0 || s.y == 0 || s.z == 0) return false;
    // The shape's box in its object's coordinates; radii are scaled as the world scales them.
    Vec3 lo, hi;
    switch (shape()) {
    case Shape::Box: {
        const auto& box = static_cast<const BoxCollider&>(*this);
        Vec3 centre = Center, size = box.Size;
        // A box that has not woken yet still fits the drawn mesh when it wakes.
        meshFit(box, centre, size);
        lo = centre - 0.5f * glm::abs(size);
        hi = centre + 0.5f * glm::abs(size);
        break;
    }
    case Shape::Sphere: {
        // The largest scale sets the world radius, and dividing by s cancels what transformPoint
        // multiplies in later. Radius 1 under scale (2, 1, 1) has world radius 2, so r is (1, 2,
        // 2).
        const Vec3 r = Vec3(static_cast<const SphereCollider&>(*this).Radius * std::max({s.x, s.y, s.z})) / s;
        lo = Center - r;
        hi = Center + r;
        break;
    }
    case Shape::Capsule: {
        const auto& k = static_cast<const CapsuleCollider&>(*this);
        const int d = std::clamp(k.Direction, 0, 2);
        // The two axes across the capsule, taken cyclically: for d = 1 they are 2 and 0.
        const float r = k.Radius * std::max(s[(d + 1) % 3], s[(d + 2) % 3]);
        Vec3 half = Vec3(r) / s;
        // Height includes the caps, so it cannot go below the diameter: at scale 1, Height 1 with
        // Radius 0.8 gives a half length of 0.8, not 0.5.
        half[d] = std::max(0.5f * k.Height, r / s[d]);
        lo = Center - half;
        hi = Center + half;
        break;
    }
    case Shape::Mesh: {
        const auto& m = static_cast<const MeshCollider&>(*this);
        if (m.Vertices.empty()) return false;
        lo = Vec3(kInfinity);
        hi = Vec3(-kInfinity);
        for (const Vec3& v : m.Vertices) {
            lo = glm::min(lo, v);
            hi = glm::max(hi, v);
        }
        break;
    }
    // Shapes without a case report no box, and growByColliders then passes over them.
    default: return false;
    }
    if (!isFinite(lo) || !isFinite(hi)) return false;
    // From here min and max are overwritten even if the last check fails, so a caller must ignore
    // them on false.
    min = Vec3(kInfinity);
    max = Vec3(-kInfinity);
    // A rotation between the two frames can make any corner the outermost, so all eight are
    // carried over. The result may be wider than the shape: a unit cube turned 45 degrees about Y
    // spans about 1.41 along X and Z.
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        const Vec3 p = frame.inverseTransformPoint(own.transformPoint(corner));
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    return isFinite(min) && isFinite(max);
}

// Writes the fit into the fields themselves, whereas boundsIn fits copies.
void BoxCollider::awake() { meshFit(*this, Center, Size); }

// Blends the four samples around the point, along X and then along Z. Only the object's position
// enters, not its rotation or scale; a point off the grid, or a grid without area, gives the
// origin's height.
float TerrainCollider::sampleHeight(float x, float z) const {
    const Vec3 origin = transform().position() + Center;
    if (Columns < 2 || Rows < 2 || Size.x <= 0 || Size.z <= 0) return origin.y;
    // Position in sample steps: with 5 columns over 10 m, a point 2.5 m from the origin has fx =
    // 1.
    const float fx = (x - origin.x) / Size.x * static_cast<float>(Columns - 1);
    const float fz = (z - origin.z) / Size.z * static_cast<float>(Rows - 1);
    // Negated comparisons also catch NaN, which must not reach the casts to int.
    if (!(fx >= 0) || !(fz >= 0) || fx > static_cast<float>(Columns - 1) || fz > static_cast<float>(Rows - 1)) return origin.y;
    // The far edge belongs to the last cell: with 5 columns, fx = 4 gives c0 = 3 and tx = 1, so
    // column 5 is never read.
    const int c0 = std::min(static_cast<int>(fx), Columns - 2), r0 = std::min(static_cast<int>(fz), Rows - 2);
    auto at = [&](int r, int c) {
        const size_t i = static_cast<size_t>(r) * static_cast<size_t>(Columns) + static_cast<size_t>(c);
        // Samples beyond the end of a short Heights array count as 0.
        return i < Heights.size() ? Heights[i] * Size.y : 0.0f;
    };
    const float tx = fx - static_cast<float>(c0), tz = fz - static_cast<float>(r0);
    const float h0 = at(r0, c0) + (at(r0, c0 + 1) - at(r0, c0)) * tx;
    const float h1 = at(r0 + 1, c0) + (at(r0 + 1, c0 + 1) - at(r0 + 1, c0)) * tx;
    return origin.y + h0 + (h1 - h0) * tz;
}

} // namespace platform
