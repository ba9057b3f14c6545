// Draws the navigation mesh and the current paths over the 3D view while the debug view is shown
// (scene setting "navigation": {"Debug_View": true}, or F9 in a window).

#include "platform/core/Scene.h"
#include "platform/core/WindowHooks.h"
#include "platform/nav/NavMeshSystem.h"
#include "platform/render/Camera.h"

#include <imgui.h>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

void drawNavDebug(Scene& scene) {
    NavMeshSystem* nav = scene.system<NavMeshSystem>();
    if (!nav || !nav->debugViewShown()) return;
    const Camera* camera = Camera::main(scene);
    if (!camera) return;
    const NavDebugData data = nav->debugData();
    ImDrawList& dl = *ImGui::GetForegroundDrawList();
    const float h = screen().height;
    const Vec3 eye = camera->transform().position();
    const Vec3 ahead = camera->transform().forward();
    const float nearest = std::max(camera->Near_Clip, 0.05f);
    // Depth in front of the near plane; the mesh is lifted a little so it does not flicker in the ground.
    auto depth = [&](const Vec3& p) { return glm::dot(p - eye, ahead) - nearest; };
    auto toScreen = [&](const Vec3& p) {
        const Vec3 s = camera->worldToScreenPoint(p);
        return ImVec2(s.x, h - s.y);
    };
    const Vec3 lift(0, 0.05f, 0);
    // Shapes that cross the near plane are cut at it, so the ground under the camera still shows.
    std::vector<Vec3> poly, clipped;
    auto clip = [&](std::initializer_list<Vec3> points) {
        poly.assign(points);
        clipped.clear();
        for (size_t i = 0; i < poly.size(); ++i) {
            const Vec3 a = poly[i] + lift, b = poly[(i + 1) % poly.size()] + lift;
            const float da = depth(a), db = depth(b);
            if (da >= 0) clipped.push_back(a);
            if ((da >= 0) != (db >= 0)) clipped.push_back(a + (b - a) * (da / (da - db)));
        }
    };
    std::vector<ImVec2> points;
    for (size_t i = 0; i + 2 < data.triangles.size(); i += 3) {
        clip({data.triangles[i], data.triangles[i + 1], data.triangles[i + 2]});
        if (clipped.size() < 3) continue;
        points.clear();
        for (const Vec3& p : clipped) points.push_back(toScreen(p));
        dl.AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), IM_COL32(40, 160, 255, 50));
    }
    auto segment = [&](const Vec3& a0, const Vec3& b0, ImU32 colour, float thickness) {
        const Vec3 a = a0 + lift, b = b0 + lift;
        const float da = depth(a), db = depth(b);
        if (da < 0 && db < 0) return;
        const Vec3 from = da < 0 ? a + (b - a) * (da / (da - db)) : a;
        const Vec3 to = db < 0 ? a + (b - a) * (da / (da - db)) : b;
        dl.AddLine(toScreen(from), toScreen(to), colour, thickness);
    };
    for (size_t i = 0; i + 1 < data.lines.size(); i += 2)
        segment(data.lines[i], data.lines[i + 1], IM_COL32(40, 200, 255, 160), 1.0f);
    for (size_t i = 0; i + 1 < data.paths.size(); i += 2)
        segment(data.paths[i], data.paths[i + 1], IM_COL32(255, 220, 0, 255), 3.0f);
}

[[maybe_unused]] const bool registered = (addOverlayDrawer(drawNavDebug), true);

} // namespace
} // namespace platform
