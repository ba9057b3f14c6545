#pragma once
// Computes paths on the scene's navigation mesh from its object's position to a destination. It only
// computes: it never moves its object. The path is redone from the object's current position when the
// object has moved farther than Repath_Distance from where the path started, or when the mesh changed
// (an obstacle was carved), at the next read of status() or corners().

#include "platform/core/Component.h"
#include "platform/nav/NavMesh.h"

#include <vector>

namespace platform {

class NavPathFinder : public Component {
public:
    Vec3 Search_Extents{5, 10, 5}; // Half sizes of the box in which the start and destination find the mesh. [Units: m]
    float Repath_Distance = 0.5f;  // Movement of the object after which the path is redone. [Limits: > 0] [Units: m]

    static void describe(TypeInfo<NavPathFinder>& t);

    /// Computes a path to `destination`. False when no path at all exists (status invalid): no mesh,
    /// or the object or the destination is not near the mesh.
    bool setDestination(const Vec3& destination);
    /// Complete: the corners reach the destination. Partial: they end at the reachable point nearest
    /// to it. Invalid: there is no path (also before any destination and after clearPath()).
    NavPathStatus status();
    /// The corners of the path; the first is where the path starts, near the object. Empty when invalid.
    const std::vector<Vec3>& corners();
    /// Forgets the destination and the path.
    void clearPath();
    bool hasDestination() const { return hasDestination_; }
    const Vec3& destination() const { return destination_; }
    /// The corners as they stand, without redoing the path (for debug views).
    const std::vector<Vec3>& lastCorners() const { return corners_; }

private:
    void refresh();
    void compute();

    bool hasDestination_ = false;
    Vec3 destination_{0, 0, 0};
    Vec3 start_{0, 0, 0};
    uint64_t meshVersion_ = 0;
    NavPathStatus status_ = NavPathStatus::Invalid;
    std::vector<Vec3> corners_;
};

} // namespace platform
