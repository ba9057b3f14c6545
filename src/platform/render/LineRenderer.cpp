/*
 * Keeps the points of a line and answers where they and their bounds lie in the world; both go
 * through worldPositions(), so local and world points are treated alike.
 */
#include "platform/render/LineRenderer.h"

#include <algorithm>

namespace platform {

void LineRenderer::describe(TypeInfo<LineRenderer>& t) {
    t.field("Positions", &LineRenderer::Positions, "The points of the line, in order. [Units: m]");
    t.field("Use_World_Space", &LineRenderer::Use_World_Space, "Points are world positions; false: local.");
    t.field("Start_Width", &LineRenderer::Start_Width, "Width at the first point. [Units: m]");
    t.field("End_Width", &LineRenderer::End_Width, "Width at the last point. [Units: m]");
    t.field("Start_Color", &LineRenderer::Start_Color, "Colour at the first point.");
    t.field("End_Color", &LineRenderer::End_Color, "Colour at the last point.");
    describeRenderer(t);
}

void LineRenderer::setPosition(int index, const Vec3& p) {
    if (index < 0) return;
    // Writing past the end grows the list: index 5 on a line of two points leaves six, with points
    // 2 to 4 at the default value.
    if (static_cast<size_t>(index) >= Positions.size()) Positions.resize(static_cast<size_t>(index) + 1);
    Positions[static_cast<size_t>(index)] = p;
}

void LineRenderer::worldPositions(std::vector<Vec3>& out) const {
    // Cleared before the points are read, so `out` must not be Positions itself.
    out.clear();
    const Mat4& m = transform().localToWorld();
    for (const Vec3& p : Positions) out.push_back(Use_World_Space ? p : Vec3(m * Vec4(p, 1.0f)));
}

bool LineRenderer::worldBounds(Vec3& lo, Vec3& hi) const {
    if (Positions.size() < 2) return false;
    std::vector<Vec3> pts;
    worldPositions(pts);
    lo = hi = pts.front();
    for (const Vec3& p : pts) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // The strip reaches half its width to either side of the points: widths 0.1 and 0.3 pad the
    // box by 0.15 on all axes.
    const float w = std::max(Start_Width, End_Width) * 0.5f;
    lo -= Vec3(w);
    hi += Vec3(w);
    return true;
}

TANKS_REGISTER_COMPONENT(LineRenderer)

} // namespace platform
