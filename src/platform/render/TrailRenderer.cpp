/*
 * Keeps the ageing list of points behind a moving object and the box around them. onEnable()
 * starts a fresh list, so that no ribbon stretches from where the object was when last disabled,
 * and lateUpdate() then drops aged points before it moves or adds the newest. Both store the game
 * time in now_, which readers need to work out the ages.
 */
#include "platform/render/TrailRenderer.h"

#include "platform/core/Time.h"

#include <algorithm>

namespace platform {

void TrailRenderer::describe(TypeInfo<TrailRenderer>& t) {
    t.field("Time", &TrailRenderer::Time, "Age at which a trail point vanishes. [Limits: > 0] [Units: s]");
    t.field("Start_Width", &TrailRenderer::Start_Width, "Width at the object. [Units: m]");
    t.field("End_Width", &TrailRenderer::End_Width, "Width at the oldest point. [Units: m]");
    t.field("Start_Color", &TrailRenderer::Start_Color, "Colour at the object.");
    t.field("End_Color", &TrailRenderer::End_Color, "Colour at the oldest point.");
    t.field("Min_Vertex_Distance", &TrailRenderer::Min_Vertex_Distance, "Spacing of kept points. [Units: m]");
    t.field("Emitting", &TrailRenderer::Emitting, "Add new points; false lets the trail run out.");
    t.field("Texture", &TrailRenderer::Texture, "Resource path of a texture along the ribbon.");
    describeRenderer(t);
}

void TrailRenderer::onEnable() {
    now_ = time().time;
    points_.clear();
    // A point a frame at most lives for Time: room for those, so that a shell's trail does not grow its list.
    const double frame = std::max(static_cast<double>(time().deltaTime), 1.0 / 240.0);
    // With Time at 1 s and a frame of 1/60 s this makes room for about 62 points; the floor on the
    // frame length avoids a division by zero.
    points_.reserve(static_cast<size_t>(std::clamp(static_cast<double>(Time) / frame + 2.0, 4.0, 256.0)));
    if (Emitting) points_.push_back({transform().position(), now_});
}

void TrailRenderer::lateUpdate() {
    now_ = time().time;
    const double oldest = now_ - static_cast<double>(std::max(Time, 1e-4f));
    std::erase_if(points_, [oldest](const Point& p) { return p.time < oldest; });
    if (!Emitting) return;
    const Vec3 here = transform().position();
    // The newest point follows the object; a new one is left behind once it is far enough away.
    if (points_.size() >= 2 &&
        glm::distance(points_[points_.size() - 2].position, here) < Min_Vertex_Distance) {
        // The distance is taken from the point before the newest: with a spacing of 0.1 m, an
        // object 0.04 m away from it overwrites the newest point.
        points_.back() = {here, now_};
    } else {
        points_.push_back({here, now_});
    }
}

bool TrailRenderer::worldBounds(Vec3& lo, Vec3& hi) const {
    if (points_.empty()) return false;
    lo = hi = points_.front().position;
    for (const Point& p : points_) {
        lo = glm::min(lo, p.position);
        hi = glm::max(hi, p.position);
    }
    const float w = std::max(Start_Width, End_Width) * 0.5f;
    // Half the wider end's width is added on every axis, whichever way the ribbon faces.
    lo -= Vec3(w);
    hi += Vec3(w);
    return true;
}

TANKS_REGISTER_COMPONENT(TrailRenderer)

} // namespace platform
