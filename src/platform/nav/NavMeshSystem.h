#pragma once
// The navigation mesh of one scene. It bakes when the scene file has loaded (from the geometry
// collectors and the Nav_Static_Box components), carves the obstacles that registered with it, and
// answers the path finders' queries. Settings come from the scene file's "navigation" section:
// the fields of NavBakeSettings by name, and "Debug_View" (bool).
//
// A scene that cannot be baked still loads: a warning says why and every path is invalid.

#include "platform/core/Handle.h"
#include "platform/core/SceneSystem.h"
#include "platform/nav/NavMesh.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

class NavObstacle;
class Scene;
struct NavGeometry;

class NavMeshSystem : public SceneSystem {
public:
    explicit NavMeshSystem(Scene& scene);
    ~NavMeshSystem() override;

    std::string_view settingsKey() const override { return "navigation"; }
    std::string configure(std::string_view json) override;
    /// A scene whose walkable ground is switched on later (a battle's chosen level) leaves the bake to
    /// whoever switches it on, with "Bake_On_Load": false.
    void sceneLoaded() override {
        if (bakeOnLoad_) bake();
    }
    /// Bodies have just moved: obstacles on them are carved where they now are.
    void fixedStep(float dt) override;
    void render() override;
    void endOfFrame() override { syncObstacles(); }

    NavBakeSettings& settings() { return settings_; }
    /// Collects the scene's static geometry and bakes. False (with a warning) when nothing was baked.
    bool bake();
    /// Bakes from the given geometry only.
    bool bake(const NavGeometry& geometry);
    bool baked() const { return mesh_.valid(); }
    /// Why the last bake failed, or empty.
    const std::string& bakeError() const { return bakeError_; }
    /// Seconds the last bake took, obstacles included.
    double bakeSeconds() const { return bakeSeconds_; }
    NavMesh& mesh() { return mesh_; }
    uint64_t meshVersion() const { return mesh_.version(); }

    /// Carves what the obstacles asked for since the last call, then finds the path.
    NavPathStatus findPath(const Vec3& start, const Vec3& end, const Vec3& extents, std::vector<Vec3>& corners);

    // Obstacles register while enabled.
    void registerObstacle(NavObstacle& obstacle);
    void unregisterObstacle(NavObstacle& obstacle);
    /// Re-carves obstacles that moved past their threshold or changed shape, and updates the tiles.
    void syncObstacles();
    size_t carvedObstacleCount() const;

    /// The debug view: from the scene settings, flipped by the F9 key in windowed runs.
    bool debugViewShown() const;
    void setDebugView(bool on) { debugView_ = on; }
    /// The mesh (cached per mesh version) and the current paths of the scene's path finders.
    NavDebugData debugData();

private:
    struct Entry {
        Ref<NavObstacle> obstacle;
        const NavObstacle* raw = nullptr;
        NavMesh::ObstacleId id = 0;
        NavObstacleDesc carved;
    };

    Scene& scene_;
    NavBakeSettings settings_;
    std::string configError_;
    bool debugView_ = false;
    bool bakeOnLoad_ = true;
    NavMesh mesh_;
    std::string bakeError_;
    double bakeSeconds_ = 0.0;
    std::vector<Entry> obstacles_;
    NavDebugData debugCache_;
    uint64_t debugCacheVersion_ = ~uint64_t(0);
};

/// Receives the debug view's data (mesh triangles and outlines, path segments) in each frame while it
/// is shown. The window draws the view itself over the 3D scene; this hook is for tools and tests.
using NavDebugDrawer = std::function<void(Scene& scene, const NavDebugData& data)>;
void setNavDebugDrawer(NavDebugDrawer drawer);

} // namespace platform
