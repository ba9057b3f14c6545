/*
 * Keeps one path to a destination and redoes it lazily. setDestination computes at once; status
 * and corners pass through refresh first, which compares the object's position and the mesh
 * version with those compute stored for the current path.
 */
#include "platform/nav/NavPathFinder.h"

#include "platform/core/Scene.h"
#include "platform/nav/NavMeshSystem.h"

#include <glm/gtx/norm.hpp>

namespace platform {

void NavPathFinder::describe(TypeInfo<NavPathFinder>& t) {
    t.field("Search_Extents", &NavPathFinder::Search_Extents,
            "Half sizes of the box in which the start and destination find the mesh. [Units: m]");
    t.field("Repath_Distance", &NavPathFinder::Repath_Distance,
            "Movement of the object after which the path is redone. [Limits: > 0] [Units: m]");
}
TANKS_REGISTER_COMPONENT(NavPathFinder)

void NavPathFinder::compute() {
    start_ = transform().position();
    auto* nav = scene().system<NavMeshSystem>();
    if (!nav) {
        status_ = NavPathStatus::Invalid;
        corners_.clear();
        return;
    }
    status_ = nav->findPath(start_, destination_, Search_Extents, corners_);
    // Read after the search, so that a version change made within findPath would not set off
    // another search at the next read.
    meshVersion_ = nav->meshVersion();
}

bool NavPathFinder::setDestination(const Vec3& destination) {
    hasDestination_ = true;
    destination_ = destination;
    compute();
    return status_ != NavPathStatus::Invalid;
}

void NavPathFinder::refresh() {
    if (!hasDestination_) return;
    auto* nav = scene().system<NavMeshSystem>();
    // Without a navigation system the last path stands.
    if (!nav) return;
    // Carving done since the last read comes first, so that the path sees it.
    nav->syncObstacles();
    // Squared lengths spare the root: a Repath_Distance of 0.5 compares against 0.25.
    const float d2 = glm::distance2(transform().position(), start_);
    if (nav->meshVersion() != meshVersion_ || d2 > Repath_Distance * Repath_Distance) compute();
}

NavPathStatus NavPathFinder::status() {
    refresh();
    return status_;
}

// The reference is to the member itself, so a later recomputation or clearPath changes what the
// caller holds.
const std::vector<Vec3>& NavPathFinder::corners() {
    refresh();
    return corners_;
}

void NavPathFinder::clearPath() {
    hasDestination_ = false;
    status_ = NavPathStatus::Invalid;
    corners_.clear();
}

} // namespace platform
