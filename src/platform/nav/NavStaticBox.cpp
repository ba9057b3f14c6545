/*
 * Hands one box to the navigation geometry as the object's matrix, a local centre and half edge
 * lengths; a negative Size counts as its magnitude.
 */
#include "platform/nav/NavStaticBox.h"

#include "platform/nav/NavGeometry.h"

namespace platform {

void Nav_Static_Box::describe(TypeInfo<Nav_Static_Box>& t) {
    t.field("Center", &Nav_Static_Box::Center, "Centre in the object's frame. [Units: m]");
    t.field("Size", &Nav_Static_Box::Size, "Size before the object's scale. [Limits: > 0 on each axis] [Units: m]");
}
TANKS_REGISTER_COMPONENT(Nav_Static_Box)

void Nav_Static_Box::addTo(NavGeometry& out) const {
    out.addBox(transform().localToWorld(), Center, 0.5f * glm::abs(Size));
}

} // namespace platform
