#pragma once
// A ribbon behind a moving object (shell tracers). It records the object's position after each frame's
// late updates, in game time, and forgets points older than Time seconds.

#include "platform/render/Renderer.h"

#include <string>
#include <vector>

namespace platform {

class TrailRenderer : public Renderer {
public:
    float Time = 5.0f;                ///< Age at which a point of the trail vanishes. [Limits: > 0] [Units: s]
    float Start_Width = 1.0f;         ///< Width at the object. [Units: m]
    float End_Width = 0.0f;           ///< Width at the oldest point. [Units: m]
    Color Start_Color{1, 1, 1, 1};    ///< Colour at the object.
    Color End_Color{1, 1, 1, 0};      ///< Colour at the oldest point.
    float Min_Vertex_Distance = 0.1f; ///< A new point is kept only this far from the last. [Units: m]
    bool Emitting = true;             ///< Add new points; false lets the trail run out.
    std::string Texture;              ///< Resource path of a texture along the ribbon; empty: plain colour.

    struct Point {
        Vec3 position;
        double time;
    };

    static void describe(TypeInfo<TrailRenderer>& t);

    const PooledVector<Point>& points() const { return points_; }
    /// Game time the trail was last updated, for the ages of its points.
    double now() const { return now_; }
    void clear() { points_.clear(); }

    bool worldBounds(Vec3& boundsMin, Vec3& boundsMax) const override;

private:
    void onEnable() override;
    void lateUpdate() override;

    PooledVector<Point> points_; // a shell's trail lives as long as the shell
    double now_ = 0.0;
};

} // namespace platform
