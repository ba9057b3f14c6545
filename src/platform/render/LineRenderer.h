#pragma once
// A camera-facing strip through a list of points (aiming lines, markers on the ground).

#include "platform/render/Renderer.h"

#include <vector>

namespace platform {

class LineRenderer : public Renderer {
public:
    std::vector<Vec3> Positions;      ///< The points of the line, in order. [Units: m]
    bool Use_World_Space = true;      ///< Points are world positions; false: in the object's local frame.
    float Start_Width = 0.1f;         ///< Width at the first point. [Units: m]
    float End_Width = 0.1f;           ///< Width at the last point. [Units: m]
    Color Start_Color{1, 1, 1, 1};    ///< Colour at the first point.
    Color End_Color{1, 1, 1, 1};      ///< Colour at the last point.

    static void describe(TypeInfo<LineRenderer>& t);

    int positionCount() const { return static_cast<int>(Positions.size()); }
    void setPositionCount(int count) { Positions.resize(static_cast<size_t>(std::max(0, count))); }
    void setPosition(int index, const Vec3& p);
    /// The points in world space.
    void worldPositions(std::vector<Vec3>& out) const;

    bool worldBounds(Vec3& boundsMin, Vec3& boundsMax) const override;
};

} // namespace platform
