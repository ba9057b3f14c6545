/*
 * Turns an object's pose into the world-space shape that is carved from the navigation mesh, and
 * can size that shape from the colliders on and below the object. Enabling hands the component to
 * the scene's NavMeshSystem and disabling takes it back; in a scene without that system both do
 * nothing. worldShape reads the transform on each call and stores nothing, so its result is only
 * as current as the pose at that moment.
 */
#include "platform/nav/NavObstacle.h"

#include "platform/core/Scene.h"
#include "platform/nav/NavMeshSystem.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

void NavObstacle::describe(TypeInfo<NavObstacle>& t) {
    t.field("Shape", &NavObstacle::Shape, "0 box, 1 upright cylinder. [Limits: 0 or 1]");
    t.field("Center", &NavObstacle::Center, "Centre in the object's frame. [Units: m]");
    t.field("Size", &NavObstacle::Size,
            "Box size, or cylinder diameter (x) and height (y), before the object's scale. [Units: m]");
    t.field("Carve", &NavObstacle::Carve, "Whether it cuts the navigation mesh at all.");
    t.field("Move_Threshold", &NavObstacle::Move_Threshold,
            "Distance it moves before it is carved again. [Limits: >= 0] [Units: m]");
}
TANKS_REGISTER_COMPONENT(NavObstacle)

NavObstacleDesc NavObstacle::worldShape() const {
    const Transform& tr = transform();
    const Vec3 scale = glm::abs(tr.lossyScale());
    NavObstacleDesc d;
    d.shape = Shape == 1 ? NavObstacleShape::Cylinder : NavObstacleShape::Box;
    d.center = tr.transformPoint(Center);
    // Taking both magnitudes keeps the half extents from going negative on a mirrored object: Size
    // 2 under scale -3 gives 3.
    const Vec3 half = 0.5f * glm::abs(Size) * scale;
    if (d.shape == NavObstacleShape::Cylinder) {
        // An upright cylinder keeps its radius from the wider of the two horizontal scales.
        d.halfExtents = Vec3(0.5f * std::abs(Size.x) * std::max(scale.x, scale.z), half.y, 0.0f);
    } else {
        d.halfExtents = half;
    }
    // The heading: the angle of the object's forward axis seen from above.
    const Vec3 f = tr.forward();
    // An object facing straight up or down has almost no horizontal forward part, and its angle
    // would be rounding noise, so the heading falls back to 0. Forward along +X gives atan2(1, 0),
    // 90 degrees.
    d.yawDegrees = (f.x * f.x + f.z * f.z) > 1e-8f ? glm::degrees(std::atan2(f.x, f.z)) : 0.0f;
    return d;
}

namespace {

// Only widens min and max, in the coordinates of `frame`, so the caller starts them inverted.
// Returning early skips the whole subtree; `root` keeps the starting object's own Rigidbody from
// ending the walk at once.
void growByColliders(const GameObject& o, const Transform& frame, bool root, Vec3& min, Vec3& max) {
    // A child with a rigid body of its own (a wheel, a loose turret) is a body of its own.
    if (o.removalPending() || (!root && o.getComponent<Rigidbody>())) return;
    std::vector<Collider*> colliders;
    o.getComponents(colliders);
    for (const Collider* c : colliders) {
        Vec3 lo, hi;
        if (c->Is_Trigger || !c->enabled() || c->removalPending() || !c->boundsIn(frame, lo, hi)) continue;
        min = glm::min(min, lo);
        max = glm::max(max, hi);
    }
    for (const GameObject* child : o.children()) growByColliders(*child, frame, false, min, max);
}

} // namespace

bool NavObstacle::fitToBody() {
    Vec3 min(kInfinity), max(-kInfinity);
    growByColliders(gameObject(), transform(), true, min, max);
    // With no collider found min is still above max, and leaving here keeps the fields as they
    // were.
    if (!(min.x <= max.x && min.y <= max.y && min.z <= max.z)) return false;
    Shape = 0;
    Center = 0.5f * (min + max);
    Size = max - min;
    return true;
}

void NavObstacle::onEnable() {
    if (auto* nav = scene().system<NavMeshSystem>()) nav->registerObstacle(*this);
}

void NavObstacle::onDisable() {
    if (auto* nav = scene().system<NavMeshSystem>()) nav->unregisterObstacle(*this);
}

} // namespace platform
