/*
 * Reads a scene's navigation settings, bakes its mesh and keeps the registered obstacles in step
 * with that mesh. Settings are stored by configure() and take effect at the next bake. Obstacle
 * changes meet in syncObstacles(), which bakes, fixed steps and path queries all run; only
 * unregistering goes to the mesh directly. Each entry remembers the mesh's obstacle id and the
 * shape last carved, and id 0 means the mesh doesn't hold it. The debug view is separate: a key
 * flip and a drawer callback, both shared by every scene.
 */
#include "platform/nav/NavMeshSystem.h"

#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/WindowHooks.h"
#include "platform/nav/NavGeometry.h"
#include "platform/nav/NavObstacle.h"
#include "platform/nav/NavPathFinder.h"
#include "platform/nav/NavStaticBox.h"

#include <SDL.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform {

namespace {

// After the physics world (which writes the bodies' poses back first), before the renderer.
constexpr int systemOrder = 200;
constexpr SDL_Keycode debugKey = SDLK_F9;

// A function-local static is built on first use, so it is ready whatever order the program's
// static initialisers run in.
bool& debugKeyFlipped() {
    static bool flipped = false;
    return flipped;
}

NavDebugDrawer& debugDrawer() {
    static NavDebugDrawer drawer;
    return drawer;
}

// The static's initialiser runs once, so creating systems for several scenes still adds one
// listener. A second listener would flip the flag twice per key press and cancel it out.
void registerWindowHooks() {
    static const bool once = [] {
        addWindowEventListener([](const void* e) {
            const auto* event = static_cast<const SDL_Event*>(e);
            // Auto-repeat events are skipped, so holding the key flips the view once.
            if (event->type == SDL_KEYDOWN && event->key.repeat == 0 && event->key.keysym.sym == debugKey)
                debugKeyFlipped() = !debugKeyFlipped();
        });
        return true;
    }();
    (void)once;
}

[[maybe_unused]] const bool registered = registerSceneSystem(systemOrder, [](Scene& scene) {
    registerWindowHooks();
    return std::make_unique<NavMeshSystem>(scene);
});

// How far any point of the carved shape may have moved: the centre's shift plus the turn times the
// farthest horizontal reach.
float displacement(const NavObstacleDesc& a, const NavObstacleDesc& b) {
    // Takes the short way round: yaws of 350 and 10 differ by 340, which becomes 20 degrees. With
    // half extents x = 3 and z = 4 the reach is 5, so that turn counts as about 0.349 * 5 = 1.75
    // m.
    float turn = std::fabs(a.yawDegrees - b.yawDegrees);
    turn = std::min(turn, 360.0f - turn);
    // Turning an upright cylinder changes nothing, so only its centre's shift counts.
    const float reach = a.shape == NavObstacleShape::Cylinder ? 0.0f : std::hypot(a.halfExtents.x, a.halfExtents.z);
    return glm::distance(a.center, b.center) + glm::radians(turn) * reach;
}

} // namespace

void setNavDebugDrawer(NavDebugDrawer drawer) { debugDrawer() = std::move(drawer); }

NavMeshSystem::NavMeshSystem(Scene& scene) : scene_(scene) {}
NavMeshSystem::~NavMeshSystem() = default;

std::string NavMeshSystem::configure(std::string_view text) {
    using nlohmann::json;
    // With exceptions off, malformed text gives a discarded value, which the object test below
    // turns away too.
    const json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return "the navigation settings must be an object";
    // Starts from the defaults, not from the current settings, so a field left out of the text
    // returns to its default.
    NavBakeSettings s;
    bool debugView = false;
    bool bakeOnLoad = true;
    struct FloatField {
        const char* name;
        float NavBakeSettings::*member;
    };
    static const FloatField floats[] = {
        {"Agent_Radius", &NavBakeSettings::Agent_Radius}, {"Agent_Height", &NavBakeSettings::Agent_Height},
        {"Max_Slope", &NavBakeSettings::Max_Slope},       {"Step_Height", &NavBakeSettings::Step_Height},
        {"Cell_Size", &NavBakeSettings::Cell_Size},       {"Cell_Height", &NavBakeSettings::Cell_Height},
    };
    for (const auto& item : j.items()) {
        // Plain locals, not a structured binding: clang 14 cannot capture those in the lambda below.
        const std::string& key = item.key();
        const json& value = item.value();
        const auto f = std::find_if(std::begin(floats), std::end(floats), [&](const auto& x) { return key == x.name; });
        if (f != std::end(floats)) {
            if (!value.is_number()) return key + ": expected a number";
            s.*(f->member) = value.get<float>();
        } else if (key == "Tile_Size" || key == "Max_Obstacles") {
            // A number written with a fraction, such as 64.0, is refused here, while the float
            // fields take whole numbers too.
            if (!value.is_number_integer()) return key + ": expected an integer";
            (key == "Tile_Size" ? s.Tile_Size : s.Max_Obstacles) = value.get<int>();
        } else if (key == "Debug_View" || key == "Bake_On_Load") {
            if (!value.is_boolean()) return key + ": expected true or false";
            (key == "Debug_View" ? debugView : bakeOnLoad) = value.get<bool>();
        } else {
            return key + ": unknown navigation setting (known: Agent_Radius, Agent_Height, Max_Slope, Step_Height, "
                         "Cell_Size, Cell_Height, Tile_Size, Max_Obstacles, Debug_View, Bake_On_Load)";
        }
    }
    // Stored only after every key has been accepted; an unknown key or a wrong type returns
    // earlier and leaves the previous settings whole.
    settings_ = s;
    debugView_ = debugView;
    bakeOnLoad_ = bakeOnLoad;
    // Out-of-range values are kept, so that the bake refuses them and says so again with the scene.
    return s.validate();
}

bool NavMeshSystem::bake() {
    NavGeometry geometry;
    collectNavGeometry(scene_, geometry);
    std::vector<Nav_Static_Box*> boxes;
    scene_.findObjectsOfType(boxes);
    for (const Nav_Static_Box* b : boxes) b->addTo(geometry);
    return bake(geometry);
}

bool NavMeshSystem::bake(const NavGeometry& geometry) {
    const auto begin = std::chrono::steady_clock::now();
    // The mesh keeps its obstacles across bakes and carves them into the new tiles.
    bakeError_ = mesh_.build(geometry, settings_);
    // Runs even when the build failed, and before the clock is read, so the time includes carving.
    syncObstacles();
    bakeSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!bakeError_.empty()) {
        log::warning("Scene '" + scene_.name() + "': the navigation mesh is not baked: " + bakeError_ +
                     ". Its path finders report invalid paths.");
        return false;
    }
    log::info("Scene '" + scene_.name() + "': navigation mesh baked, " + std::to_string(mesh_.tileCount()) +
              " tiles, " + std::to_string(mesh_.polygonCount()) + " polygons, in " +
              std::to_string(static_cast<int>(bakeSeconds_ * 1000.0)) + " ms");
    return true;
}

void NavMeshSystem::fixedStep(float dt) {
    (void)dt;
    syncObstacles();
}

NavPathStatus NavMeshSystem::findPath(const Vec3& start, const Vec3& end, const Vec3& extents,
                                      std::vector<Vec3>& corners) {
    syncObstacles();
    return mesh_.findPath(start, end, extents, corners);
}

void NavMeshSystem::registerObstacle(NavObstacle& obstacle) {
    // Registering the same obstacle twice is harmless: the second call finds the entry and
    // returns.
    for (const Entry& e : obstacles_)
        if (e.raw == &obstacle) return;
    Entry e;
    e.obstacle.reset(&obstacle);
    // The raw pointer is only compared, never followed, so it can still identify an entry; the
    // handle is what tells whether the obstacle exists. The id stays 0 until the next sync adds
    // the obstacle to the mesh.
    e.raw = &obstacle;
    obstacles_.push_back(e);
}

void NavMeshSystem::unregisterObstacle(NavObstacle& obstacle) {
    const auto it = std::find_if(obstacles_.begin(), obstacles_.end(), [&](const Entry& e) { return e.raw == &obstacle; });
    if (it == obstacles_.end()) return;
    if (it->id) mesh_.removeObstacle(it->id);
    obstacles_.erase(it);
    // Carved at once, so that a path asked for next sees the way free.
    mesh_.updateObstacles();
}

void NavMeshSystem::syncObstacles() {
    for (size_t i = 0; i < obstacles_.size();) {
        Entry& e = obstacles_[i];
        NavObstacle* o = e.obstacle.get();
        if (!o) {
            // Gone without a disable call; the handle table says so.
            if (e.id) mesh_.removeObstacle(e.id);
            // The next entry slides into this index, so i is not advanced; `e` no longer refers to
            // this obstacle after the erase.
            obstacles_.erase(obstacles_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Advanced before the checks below, so that their `continue` cannot loop on the same
        // entry.
        ++i;
        if (!o->Carve || !o->isActiveAndEnabled()) {
            if (e.id) mesh_.removeObstacle(e.id);
            // The entry stays registered with id 0, so the obstacle is added afresh once it carves
            // and is active again.
            e.id = 0;
            continue;
        }
        const NavObstacleDesc now = o->worldShape();
        // Also retries an obstacle whose earlier add returned 0.
        if (e.id == 0) {
            e.id = mesh_.addObstacle(now);
            e.carved = now;
        } else if (now.shape != e.carved.shape || glm::any(glm::greaterThan(glm::abs(now.halfExtents - e.carved.halfExtents),
                                                                         Vec3(1e-4f))) ||
                   displacement(now, e.carved) > std::max(o->Move_Threshold, 0.0f)) {
            // Compared with the shape last carved, not with the last call's, so slow drift adds
            // up. With a threshold of 0.5 and 0.2 m per sync, the shifts read 0.2, 0.4 and 0.6,
            // and the third re-carves. A negative threshold counts as 0.
            mesh_.moveObstacle(e.id, now);
            e.carved = now;
        }
    }
    mesh_.updateObstacles();
}

size_t NavMeshSystem::carvedObstacleCount() const {
    return static_cast<size_t>(std::count_if(obstacles_.begin(), obstacles_.end(), [](const Entry& e) { return e.id != 0; }));
}

// The key inverts each scene's own setting: a view switched on in the settings is hidden after one
// press and shown again after the next.
bool NavMeshSystem::debugViewShown() const { return debugView_ != debugKeyFlipped(); }

NavDebugData NavMeshSystem::debugData() {
    // Triangles and outlines are rebuilt only when the mesh version changes; paths change without
    // it, so they are gathered anew on each call.
    if (debugCacheVersion_ != mesh_.version()) {
        debugCache_ = mesh_.debugData();
        debugCacheVersion_ = mesh_.version();
    }
    NavDebugData out;
    out.triangles = debugCache_.triangles;
    out.lines = debugCache_.lines;
    std::vector<NavPathFinder*> finders;
    scene_.findObjectsOfType(finders);
    for (const NavPathFinder* f : finders) {
        const std::vector<Vec3>& c = f->lastCorners();
        // Inner corners are written twice, as the end of one segment and the start of the next: 4
        // corners give 3 segments, or 6 points. Writing i + 1 < size, not i < size - 1, keeps an
        // empty path from wrapping round the unsigned size.
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            out.paths.push_back(c[i]);
            out.paths.push_back(c[i + 1]);
        }
    }
    return out;
}

void NavMeshSystem::render() {
    // Calling an empty std::function would throw, and returning here also spares gathering data
    // that nobody receives.
    if (!debugViewShown() || !debugDrawer()) return;
    debugDrawer()(scene_, debugData());
}

} // namespace platform
