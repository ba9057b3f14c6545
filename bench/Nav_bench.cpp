// Navigation: baking a 512 x 512 m terrain with obstacles, a 300 m path query, and the tile updates
// that adding and removing one obstacle costs.

#include "platform/nav/NavGeometry.h"
#include "platform/nav/NavMesh.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using platform::NavGeometry;
using platform::NavMesh;
using platform::Vec3;

// Rolling hills sampled every 2 m, centred on the origin.
NavGeometry terrain512() {
    platform::NavHeightField f;
    // 257 samples a side make 256 cells of 2 m, which is 512 m, so an origin of -256 puts the far
    // edge at +256.
    f.columns = f.rows = 257;
    f.cellSizeX = f.cellSizeZ = 2.0f;
    f.origin = Vec3(-256, 0, -256);
    f.heights.reserve(static_cast<size_t>(f.columns) * f.rows);
    // Rows run along x, one after another in z; the two waves together keep each height within 5.5
    // m of zero.
    for (int z = 0; z < f.rows; ++z)
        for (int x = 0; x < f.columns; ++x)
            f.heights.push_back(4.0f * std::sin(x * 0.07f) * std::cos(z * 0.05f) + 1.5f * std::sin((x + z) * 0.21f));
    NavGeometry g;
    g.addHeightField(f);
    return g;
}

// Tank-sized boxes spread over the terrain, the same ones in every run.
std::vector<platform::NavObstacleDesc> obstacles(int count) {
    std::vector<platform::NavObstacleDesc> out;
    uint32_t state = 12345;
    // Steps a linear congruential generator that wraps at 32 bits. Dropping the low 8 bits leaves
    // 24, which a float holds exactly, so the result can be 0 but stays below 1.
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < count; ++i) {
        platform::NavObstacleDesc d;
        // Centres fall between -240 and 240 on x and z, 16 m or more in from the terrain's edge; a
        // draw of 0.75 gives 120.
        d.center = Vec3(-240.0f + 480.0f * next(), 2.0f, -240.0f + 480.0f * next());
        d.halfExtents = Vec3(1.75f, 1.5f, 3.0f);
        d.yawDegrees = 360.0f * next();
        out.push_back(d);
    }
    return out;
}

void BM_NavBakeTerrain512With200Obstacles(benchmark::State& state) {
    // The terrain and the obstacle list are made outside the timed loop; each pass pays for a
    // fresh mesh, its obstacles, the bake and the mesh's destruction.
    const NavGeometry g = terrain512();
    const auto obs = obstacles(200);
    for (auto _ : state) {
        NavMesh mesh;
        for (const auto& d : obs) mesh.addObstacle(d);
        if (!mesh.build(g, platform::NavBakeSettings{}).empty()) state.SkipWithError("bake failed");
        benchmark::DoNotOptimize(mesh.polygonCount());
        state.counters["tiles"] = mesh.tileCount();
        state.counters["polygons"] = mesh.polygonCount();
    }
}
BENCHMARK(BM_NavBakeTerrain512With200Obstacles)->Unit(benchmark::kMillisecond)->Iterations(3);

NavMesh& sharedMesh() {
    // Built on the first call and kept until the program ends, so the path and obstacle benchmarks
    // share one bake, done before their timed loops.
    static std::unique_ptr<NavMesh> mesh = [] {
        auto m = std::make_unique<NavMesh>();
        for (const auto& d : obstacles(200)) m->addObstacle(d);
        m->build(terrain512(), platform::NavBakeSettings{});
        return m;
    }();
    return *mesh;
}

void BM_NavPathQuery300m(benchmark::State& state) {
    NavMesh& mesh = sharedMesh();
    std::vector<Vec3> corners;
    const Vec3 start(-150, 0, -60), end(150, 0, 40); // 316 m apart
    // Both ends are given at height 0 while the terrain runs from -5.5 to 5.5 m, so the vertical
    // extent has to be generous.
    const Vec3 extents(4, 20, 4);
    float length = 0.0f;
    for (auto _ : state) {
        const auto status = mesh.findPath(start, end, extents, corners);
        if (status != platform::NavPathStatus::Complete) state.SkipWithError("no complete path");
        benchmark::DoNotOptimize(corners.data());
    }
    // Measures the last query's path, outside the timing; fewer than two corners give a length of
    // 0.
    for (size_t i = 1; i < corners.size(); ++i) length += glm::distance(corners[i - 1], corners[i]);
    state.counters["path_m"] = length;
    state.counters["corners"] = static_cast<double>(corners.size());
}
BENCHMARK(BM_NavPathQuery300m)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

// One tank-sized obstacle carved and uncarved: the tiles it touches are rebuilt twice.
void BM_NavObstacleAddRemove(benchmark::State& state) {
    NavMesh& mesh = sharedMesh();
    platform::NavObstacleDesc d;
    d.center = Vec3(10, 2, 10);
    d.halfExtents = Vec3(1.75f, 1.5f, 3.0f);
    int updates = 0;
    for (auto _ : state) {
        const auto id = mesh.addObstacle(d);
        // Updating between the add and the remove applies the carving by itself, before the second
        // update undoes it and leaves the shared mesh without the box.
        updates += mesh.updateObstacles();
        mesh.removeObstacle(id);
        updates += mesh.updateObstacles();
    }
    state.counters["tile_updates_per_iteration"] =
        benchmark::Counter(updates, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_NavObstacleAddRemove)->Unit(benchmark::kMicrosecond);

} // namespace
