#pragma once
// Static geometry for the navigation bake that needs no collider: a solid box in its object's frame.
// Scenes without physics (and tests) lay out ground and walls with it; colliders reach the bake
// through a geometry collector instead.

#include "platform/core/Component.h"

namespace platform {

struct NavGeometry;

class Nav_Static_Box : public Component {
public:
    Vec3 Center{0, 0, 0}; // Centre in the object's frame. [Units: m]
    Vec3 Size{1, 1, 1};   // Size before the object's scale. [Limits: > 0 on each axis] [Units: m]

    static void describe(TypeInfo<Nav_Static_Box>& t);

    /// Adds the box in world space, as the object is posed now.
    void addTo(NavGeometry& out) const;
};

} // namespace platform
