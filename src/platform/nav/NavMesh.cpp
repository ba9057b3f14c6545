/*
 * Bakes world-space triangles into a tiled Detour navigation mesh, carves moving obstacles out of
 * it and answers nearest-point and path queries. A build voxelises each tile with Recast, stores
 * its layers in a tile cache and lets the cache produce the mesh tiles. Obstacle calls only record
 * what is wanted and mark a slot dirty; updateObstacles() later hands those changes to the cache,
 * which rebuilds the tiles they touch. Obstacles outlive the mesh, so a new build carves them
 * again. The queries see just what has been baked and carved so far.
 */
#include "platform/nav/NavMesh.h"

#include "platform/nav/NavGeometry.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// Polygon flags and areas. Every baked polygon is ground; the filter only asks for the walk flag, so a
// later area kind can be excluded by leaving its flag out.
constexpr unsigned short polyFlagWalk = 0x01;
constexpr unsigned char areaGround = 0;

// Layers a tile may stack (bridges, box tops above the ground); more are dropped.
constexpr int maxLayersPerTile = 8;
// The tile cache queues at most 64 tile rebuilds and each obstacle touches at most 8 tiles, so at most
// 8 obstacle changes are handed to it between two complete updates; more would drop tile rebuilds.
constexpr int obstacleChangesPerRound = 8;
// Size of the polygon buffer in findPath(). A longer route is cut off there, so its last polygon
// is not the destination's and the path counts as partial.
constexpr int maxPathPolys = 1024;
constexpr int maxCorners = 256;
// Nodes one search may use. A search that runs out of them ends with the best route found so far,
// which findPath() reports as partial.
constexpr int maxSearchNodes = 8192;

// The tiles are kept uncompressed: memory is cheap next to the time a real compressor would take
// every time a carved tile is rebuilt.
struct CopyCompressor final : dtTileCacheCompressor {
    // A plain copy never grows, so the input size is also the worst case.
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxCompressedSize, int* compressedSize) override {
        if (bufferSize > maxCompressedSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(compressed, buffer, static_cast<size_t>(bufferSize));
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                        const int maxBufferSize, int* bufferSize) override {
        if (compressedSize > maxBufferSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(buffer, compressed, static_cast<size_t>(compressedSize));
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

// Without flags Detour's filter rejects every polygon, so each rebuilt tile gets them here.
struct FlagMeshProcess final : dtTileCacheMeshProcess {
    // Runs for each mesh tile the cache builds, both in the first bake and after a carving. The
    // cache's own walkable area is renamed to ground first, since the flag is chosen from the
    // renamed value.
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override {
        for (int i = 0; i < params->polyCount; ++i) {
            if (polyAreas[i] == DT_TILECACHE_WALKABLE_AREA) polyAreas[i] = areaGround;
            polyFlags[i] = polyAreas[i] == areaGround ? polyFlagWalk : 0;
        }
    }
};

// Smallest power of two not below v: 392 gives 512, while 1 or less gives 1.
int nextPow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Smallest r for which 2 to the power r is at least v, so 512 gives 9.
int log2Int(int v) {
    int r = 0;
    while ((1 << r) < v) ++r;
    return r;
}

std::string outOfRange(const char* field, float value, const char* limits) {
    return std::string(field) + " = " + std::to_string(value) + " is out of range (" + limits + ")";
}

} // namespace

const char* navPathStatusName(NavPathStatus status) {
    switch (status) {
    case NavPathStatus::Complete: return "complete";
    case NavPathStatus::Partial: return "partial";
    case NavPathStatus::Invalid: return "invalid";
    }
    return "?";
}

// The agent's radius in whole cells plus three spare ones. A radius of 0.5 with cells of 0.3 gives
// 2 + 3 = 5. Without this margin a tile would be eroded with no knowledge of the walls just beyond
// its edge, and neighbouring tiles would not match.
int NavBakeSettings::borderCells() const {
    return static_cast<int>(std::ceil(Agent_Radius / Cell_Size)) + 3;
}

// Returns an empty string when the settings can be used, otherwise the first reason they cannot.
// bakeTiles() relies on these limits when it divides by the cell sizes and narrows tile sizes to
// bytes.
std::string NavBakeSettings::validate() const {
    // Written so that NaN fails every test.
    if (!(Cell_Size >= 0.05f && Cell_Size <= 10.0f)) return outOfRange("Cell_Size", Cell_Size, "0.05 to 10 m");
    if (!(Cell_Height >= 0.02f && Cell_Height <= 5.0f))
        return outOfRange("Cell_Height", Cell_Height, "0.02 to 5 m");
    if (!(Agent_Radius > 0.0f && Agent_Radius <= 100.0f))
        return outOfRange("Agent_Radius", Agent_Radius, "above 0, at most 100 m");
    if (!(Agent_Height > 0.0f && Agent_Height <= 100.0f))
        return outOfRange("Agent_Height", Agent_Height, "above 0, at most 100 m");
    if (!(Max_Slope >= 0.0f && Max_Slope < 90.0f)) return outOfRange("Max_Slope", Max_Slope, "0 to below 90 degrees");
    if (!(Step_Height >= 0.0f && Step_Height <= 100.0f))
        return outOfRange("Step_Height", Step_Height, "0 to 100 m");
    // Recast keeps heights in cell units of limited width.
    if (Agent_Height / Cell_Height > 255.0f || Step_Height / Cell_Height > 255.0f)
        return "Agent_Height and Step_Height must be at most 255 times Cell_Height";
    if (Tile_Size < 16) return outOfRange("Tile_Size", static_cast<float>(Tile_Size), "at least 16 cells");
    // With a border of 5 cells, a Tile_Size of 245 gives exactly 255 and passes, while 246 gives
    // 256 and is refused.
    if (Tile_Size + 2 * borderCells() > 255)
        return "Tile_Size = " + std::to_string(Tile_Size) + " with a border of " + std::to_string(borderCells()) +
               " cells on each side is wider than 255 cells; lower Tile_Size or Agent_Radius, or raise Cell_Size";
    if (Max_Obstacles < 1 || Max_Obstacles > 65535)
        return outOfRange("Max_Obstacles", static_cast<float>(Max_Obstacles), "1 to 65535");
    return {};
}

// Owns the Detour objects as raw pointers, which release() frees. The tile cache keeps pointers to
// allocator, compressor and meshProcess, so these must live at least as long as the cache; the
// destructor's body frees the cache before the members go.
struct NavMesh::Impl {
    struct Obstacle {
        NavObstacleDesc desc;
        dtObstacleRef ref = 0; // carved in the tile cache, or 0
        bool alive = false;    // wanted by its owner
        bool dirty = false;    // the carving must be (re)done
        // Advances on each removal, so that an id handed out earlier for the same slot stops
        // matching.
        uint32_t salt = 1;
    };

    NavBakeSettings settings;
    CopyCompressor compressor;
    FlagMeshProcess meshProcess;
    dtTileCacheAlloc allocator;
    dtNavMesh* mesh = nullptr;
    dtTileCache* cache = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    int tiles = 0;
    // Rises on every build and clear, and whenever obstacle changes reach the cache, so a holder
    // of an old path can tell that the mesh may have changed.
    uint64_t version = 0;
    std::vector<Obstacle> obstacles;
    // Slots ready for reuse. A removed obstacle's slot arrives here only after its carving has
    // been taken back, so a new obstacle cannot inherit a pending removal.
    std::vector<uint32_t> freeSlots;
    // Holds each slot whose dirty flag is set, once. The flag and the list must change together,
    // or a change is lost or handed over twice.
    std::vector<uint32_t> dirtyList;
    size_t liveObstacles = 0;

    Impl() {
        filter.setIncludeFlags(polyFlagWalk);
        filter.setExcludeFlags(0);
    }
    ~Impl() { release(); }

    // Frees the mesh with everything built on it but keeps the obstacles. Their cache references
    // die with the cache, so they are zeroed, and live obstacles are marked dirty to be carved
    // into the next mesh. Calling it again is harmless, as the pointers are null by then.
    void release() {
        dtFreeNavMeshQuery(query);
        dtFreeTileCache(cache);
        dtFreeNavMesh(mesh);
        query = nullptr;
        cache = nullptr;
        mesh = nullptr;
        tiles = 0;
        for (auto& o : obstacles) {
            o.ref = 0;
            if (o.alive && !o.dirty) markDirty(static_cast<uint32_t>(&o - obstacles.data()));
        }
    }

    void markDirty(uint32_t slot) {
        if (obstacles[slot].dirty) return;
        obstacles[slot].dirty = true;
        dirtyList.push_back(slot);
    }

    // The low 16 bits hold the slot plus one and the high 16 bits the salt, which keeps 0 free to
    // mean no obstacle. Slot 4 with salt 1 gives 65536 + 5 = 65541.
    static ObstacleId makeId(uint32_t slot, uint32_t salt) { return (salt << 16) | (slot + 1); }
    Obstacle* lookup(ObstacleId id) {
        // Low bits of zero wrap round to a huge slot number, which the size check below turns
        // away.
        const uint32_t slot = (id & 0xffff) - 1;
        if (id == 0 || slot >= obstacles.size()) return nullptr;
        Obstacle& o = obstacles[slot];
        return o.alive && o.salt == (id >> 16) ? &o : nullptr;
    }

    std::string bakeTiles(const NavGeometry& geometry);
    bool carve(Obstacle& o);
    int updateUntilDone();
};

NavMesh::NavMesh() : impl_(std::make_unique<Impl>()) {}
NavMesh::~NavMesh() = default;

bool NavMesh::valid() const { return impl_->mesh != nullptr; }
const NavBakeSettings& NavMesh::settings() const { return impl_->settings; }
int NavMesh::tileCount() const { return impl_->tiles; }
uint64_t NavMesh::version() const { return impl_->version; }
size_t NavMesh::obstacleCount() const { return impl_->liveObstacles; }

// Drops the mesh but not the obstacles: their ids stay valid and they return with the next build.
void NavMesh::clear() {
    impl_->release();
    ++impl_->version;
}

int NavMesh::polygonCount() const {
    if (!impl_->mesh) return 0;
    const dtNavMesh& m = *impl_->mesh;
    int n = 0;
    // Detour keeps a fixed array of tile places, and the unused ones have no header.
    for (int i = 0; i < m.getMaxTiles(); ++i) {
        const dtMeshTile* t = m.getTile(i);
        if (t && t->header) n += t->header->polyCount;
    }
    return n;
}

// Returns an empty string on success, otherwise the reason. The old mesh is released before the
// new input is checked, so a refused build leaves no mesh at all, and the version has risen even
// then.
std::string NavMesh::build(const NavGeometry& geometry, const NavBakeSettings& settings) {
    Impl& d = *impl_;
    d.release();
    ++d.version;
    d.settings = settings;
    if (std::string why = settings.validate(); !why.empty()) return why;
    if (geometry.empty()) return "there is no static geometry to bake (no walkable surface)";
    std::string why = d.bakeTiles(geometry);
    if (!why.empty()) {
        d.release();
        return why;
    }
    if (polygonCount() == 0) {
        d.release();
        return "no walkable surface: every face is too steep, too low under something or narrower than the agent";
    }
    // Carves the obstacles that release() marked again and those added while there was no mesh, so
    // the fresh mesh does not lead through them.
    updateObstacles();
    return {};
}

// Checks the geometry, sets up mesh, cache and query, sorts the triangles into tiles and then
// bakes tile by tile. On failure it returns the reason and may leave these objects half filled;
// build() then releases them.
std::string NavMesh::Impl::bakeTiles(const NavGeometry& geometry) {
    const NavBakeSettings& s = settings;
    const int nverts = static_cast<int>(geometry.vertices.size());
    // Checked first because the code below and Recast index the vertices without checks.
    for (int i : geometry.triangles)
        if (i < 0 || i >= nverts) return "the geometry has a triangle with a vertex index out of range";

    Vec3 bmin(std::numeric_limits<float>::max()), bmax(-std::numeric_limits<float>::max());
    for (const Vec3& v : geometry.vertices) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return "the geometry has a vertex that is not a finite number";
        bmin = glm::min(bmin, v);
        bmax = glm::max(bmax, v);
    }
    // Room above the highest face, so that its top surface has headroom in the height field.
    bmax.y += s.Agent_Height;

    const int border = s.borderCells();
    const float tileWorld = static_cast<float>(s.Tile_Size) * s.Cell_Size;
    // An area 100 m wide with tiles of 14.4 m needs 6.94 tiles, so 7. The lower limit of 1 covers
    // geometry with no width along an axis.
    const int tilesX = std::max(1, static_cast<int>(std::ceil((bmax.x - bmin.x) / tileWorld)));
    const int tilesZ = std::max(1, static_cast<int>(std::ceil((bmax.z - bmin.z) / tileWorld)));

    // Detour packs salt, tile and polygon indices into a 32-bit reference, and wants at least 10 salt bits.
    const int tileBits = log2Int(nextPow2(tilesX * tilesZ * maxLayersPerTile));
    // Of the 22 bits left beside the salt, polygons get what the tiles do not use, at most 14. For
    // 7 x 7 tiles of 8 layers, 392 rounds up to 512, which takes 9 bits and leaves 13. Fewer than
    // 8 bits remain once tiles need more than 14, that is above 2048 tile columns.
    const int polyBits = std::min(22 - tileBits, 14);
    if (polyBits < 8)
        return "the area is too large for the tile size: " + std::to_string(tilesX) + " x " + std::to_string(tilesZ) +
               " tiles; raise Tile_Size or Cell_Size";

    dtNavMeshParams meshParams{};
    meshParams.orig[0] = bmin.x;
    meshParams.orig[1] = bmin.y;
    meshParams.orig[2] = bmin.z;
    meshParams.tileWidth = tileWorld;
    meshParams.tileHeight = tileWorld;
    meshParams.maxTiles = 1 << tileBits;
    meshParams.maxPolys = 1 << polyBits;
    mesh = dtAllocNavMesh();
    if (!mesh || dtStatusFailed(mesh->init(&meshParams))) return "the navigation mesh could not be set up";

    // Origin and tile size must equal those of the mesh above, because the cache addresses mesh
    // tiles by the same column and row.
    dtTileCacheParams cacheParams{};
    cacheParams.orig[0] = bmin.x;
    cacheParams.orig[1] = bmin.y;
    cacheParams.orig[2] = bmin.z;
    cacheParams.cs = s.Cell_Size;
    cacheParams.ch = s.Cell_Height;
    cacheParams.width = s.Tile_Size;
    cacheParams.height = s.Tile_Size;
    cacheParams.walkableHeight = s.Agent_Height;
    cacheParams.walkableRadius = s.Agent_Radius;
    cacheParams.walkableClimb = s.Step_Height;
    cacheParams.maxSimplificationError = 1.3f;
    cacheParams.maxTiles = tilesX * tilesZ * maxLayersPerTile;
    cacheParams.maxObstacles = s.Max_Obstacles;
    cache = dtAllocTileCache();
    if (!cache || dtStatusFailed(cache->init(&cacheParams, &allocator, &compressor, &meshProcess)))
        return "the tile cache could not be set up";

    query = dtAllocNavMeshQuery();
    if (!query || dtStatusFailed(query->init(mesh, maxSearchNodes))) return "the path query could not be set up";

    // Sort the triangles into the tiles whose area, border included, their bounds overlap.
    const float borderWorld = static_cast<float>(border) * s.Cell_Size;
    // Each bucket holds positions in the index array where a triangle starts, not triangle
    // numbers; they are multiples of three.
    std::vector<std::vector<int>> buckets(static_cast<size_t>(tilesX) * tilesZ);
    const auto tileIndex = [&](float v, float origin, int count) {
        // A point on the far edge of 7 tiles computes to 7 and is pulled back to 6, and one pushed
        // below the origin by the border computes to -1 and becomes 0.
        return std::clamp(static_cast<int>(std::floor((v - origin) / tileWorld)), 0, count - 1);
    };
    for (size_t t = 0; t + 2 < geometry.triangles.size(); t += 3) {
        const Vec3& a = geometry.vertices[static_cast<size_t>(geometry.triangles[t])];
        const Vec3& b = geometry.vertices[static_cast<size_t>(geometry.triangles[t + 1])];
        const Vec3& c = geometry.vertices[static_cast<size_t>(geometry.triangles[t + 2])];
        // Growing the bounds by the border puts a triangle near a tile's edge into the
        // neighbouring tile's bucket as well.
        const Vec3 lo = glm::min(a, glm::min(b, c)) - borderWorld, hi = glm::max(a, glm::max(b, c)) + borderWorld;
        const int x0 = tileIndex(lo.x, bmin.x, tilesX), x1 = tileIndex(hi.x, bmin.x, tilesX);
        const int z0 = tileIndex(lo.z, bmin.z, tilesZ), z1 = tileIndex(hi.z, bmin.z, tilesZ);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) buckets[static_cast<size_t>(z) * tilesX + x].push_back(static_cast<int>(t));
    }

    rcConfig cfg{};
    cfg.cs = s.Cell_Size;
    cfg.ch = s.Cell_Height;
    cfg.walkableSlopeAngle = s.Max_Slope;
    // Rounding leans towards the stricter agent: clearance and radius go up, the climb goes down.
    // With cells 0.3 high, a height of 2 becomes 7 cells and a step of 0.4 becomes 1 cell.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.Agent_Height / s.Cell_Height));
    cfg.walkableClimb = static_cast<int>(std::floor(s.Step_Height / s.Cell_Height));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.Agent_Radius / s.Cell_Size));
    cfg.tileSize = s.Tile_Size;
    cfg.borderSize = border;
    cfg.width = s.Tile_Size + 2 * border;
    cfg.height = s.Tile_Size + 2 * border;

    // False switches off Recast's logging and timers; failures are reported through the returned
    // text instead.
    rcContext ctx(false);
    std::vector<int> tris;
    std::vector<unsigned char> areas;
    // Recast reads the vertices as one packed run of floats, so Vec3 has to stay three floats
    // without padding.
    const float* verts = &geometry.vertices[0].x;
    for (int tz = 0; tz < tilesZ; ++tz) {
        for (int tx = 0; tx < tilesX; ++tx) {
            const std::vector<int>& bucket = buckets[static_cast<size_t>(tz) * tilesX + tx];
            // A tile that no triangle reaches gets no mesh and is not counted in tileCount().
            if (bucket.empty()) continue;
            tris.clear();
            for (int t : bucket)
                tris.insert(tris.end(), {geometry.triangles[static_cast<size_t>(t)],
                                         geometry.triangles[static_cast<size_t>(t) + 1],
                                         geometry.triangles[static_cast<size_t>(t) + 2]});
            const int ntris = static_cast<int>(bucket.size());
            areas.assign(static_cast<size_t>(ntris), 0);

            // The field starts one border outside the tile, matching the wider cfg.width and
            // cfg.height. The vertical range is that of the whole area, so heights are measured
            // from the same base in every tile.
            cfg.bmin[0] = bmin.x + static_cast<float>(tx) * tileWorld - borderWorld;
            cfg.bmin[1] = bmin.y;
            cfg.bmin[2] = bmin.z + static_cast<float>(tz) * tileWorld - borderWorld;
            cfg.bmax[0] = bmin.x + static_cast<float>(tx + 1) * tileWorld + borderWorld;
            cfg.bmax[1] = bmax.y;
            cfg.bmax[2] = bmin.z + static_cast<float>(tz + 1) * tileWorld + borderWorld;

            // These three are freed by hand further down, so nothing between here and there may
            // return early; failures are carried in ok and failure instead.
            rcHeightfield* solid = rcAllocHeightfield();
            rcCompactHeightfield* chf = rcAllocCompactHeightfield();
            rcHeightfieldLayerSet* layers = rcAllocHeightfieldLayerSet();
            bool ok = solid && chf && layers &&
                      rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
            if (ok) {
                // Too steep triangles keep area 0 but are still rasterised, so they block the way
                // without being walkable.
                rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nverts, tris.data(), ntris, areas.data());
                ok = rcRasterizeTriangles(&ctx, verts, nverts, tris.data(), areas.data(), ntris, *solid,
                                          cfg.walkableClimb);
            }
            if (ok) {
                // This filter may mark spans walkable again, such as a kerb low enough to step on,
                // so it has to come before the two that take away ledges and low ceilings.
                rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
                rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
                rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
                // Eroding by the agent's radius lets a path be followed by the agent's centre
                // without its body touching walls. Splitting into layers comes last, so that the
                // layers contain the eroded area.
                ok = rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) &&
                     rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) &&
                     rcBuildHeightfieldLayers(&ctx, *chf, cfg.borderSize, cfg.walkableHeight, *layers);
            }
            std::string failure;
            if (!ok) failure = "Recast could not bake tile " + std::to_string(tx) + ", " + std::to_string(tz);
            for (int i = 0; ok && i < std::min(layers->nlayers, maxLayersPerTile); ++i) {
                const rcHeightfieldLayer& layer = layers->layers[i];
                dtTileCacheLayerHeader header{};
                header.magic = DT_TILECACHE_MAGIC;
                header.version = DT_TILECACHE_VERSION;
                header.tx = tx;
                // Detour calls the second tile coordinate y; here it is the row along z.
                header.ty = tz;
                header.tlayer = i;
                dtVcopy(header.bmin, layer.bmin);
                dtVcopy(header.bmax, layer.bmax);
                // The narrowing loses nothing, because validate() keeps the tile with its borders
                // within 255 cells.
                header.width = static_cast<unsigned char>(layer.width);
                header.height = static_cast<unsigned char>(layer.height);
                header.minx = static_cast<unsigned char>(layer.minx);
                header.maxx = static_cast<unsigned char>(layer.maxx);
                header.miny = static_cast<unsigned char>(layer.miny);
                header.maxy = static_cast<unsigned char>(layer.maxy);
                header.hmin = static_cast<unsigned short>(layer.hmin);
                header.hmax = static_cast<unsigned short>(layer.hmax);
                unsigned char* data = nullptr;
                int dataSize = 0;
                if (dtStatusFailed(dtBuildTileCacheLayer(&compressor, &header, layer.heights, layer.areas, layer.cons,
                                                         &data, &dataSize)) ||
                    dtStatusFailed(cache->addTile(data, dataSize, DT_COMPRESSEDTILE_FREE_DATA, nullptr))) {
                    // The cache takes over data only when addTile() succeeds, so after a failure
                    // it is still ours to free.
                    dtFree(data);
                    failure = "a baked tile could not be stored; the area holds too many layers";
                    ok = false;
                }
            }
            rcFreeHeightfieldLayerSet(layers);
            rcFreeCompactHeightfield(chf);
            rcFreeHeightField(solid);
            if (!failure.empty()) return failure;
            // Turns the layers just stored for this column into mesh tiles. It has to follow the
            // loop above, since it works from what the cache holds.
            if (dtStatusFailed(cache->buildNavMeshTilesAt(tx, tz, mesh)))
                return "Detour could not build tile " + std::to_string(tx) + ", " + std::to_string(tz);
            // Counts tile columns, not the layers stacked in them.
            ++tiles;
        }
    }
    return {};
}

// Records the obstacle and returns its id, or 0 when no slot is left. The mesh stays as it was
// until updateObstacles() runs. It also works before the first build.
NavMesh::ObstacleId NavMesh::addObstacle(const NavObstacleDesc& desc) {
    Impl& d = *impl_;
    uint32_t slot;
    if (!d.freeSlots.empty()) {
        slot = d.freeSlots.back();
        d.freeSlots.pop_back();
    } else {
        // The id has 16 bits for the slot plus one, so the highest usable slot is 0xfffe.
        if (d.obstacles.size() >= 0xffff) return 0;
        slot = static_cast<uint32_t>(d.obstacles.size());
        d.obstacles.emplace_back();
    }
    Impl::Obstacle& o = d.obstacles[slot];
    o.desc = desc;
    o.alive = true;
    ++d.liveObstacles;
    d.markDirty(slot);
    return Impl::makeId(slot, o.salt);
}

// Several moves between two updates cost one carving, made from the latest description. An id that
// is stale or 0 is ignored.
void NavMesh::moveObstacle(ObstacleId id, const NavObstacleDesc& desc) {
    if (Impl::Obstacle* o = impl_->lookup(id)) {
        o->desc = desc;
        impl_->markDirty(static_cast<uint32_t>(o - impl_->obstacles.data()));
    }
}

void NavMesh::removeObstacle(ObstacleId id) {
    if (Impl::Obstacle* o = impl_->lookup(id)) {
        o->alive = false;
        // Runs from 1 to 65535 and then back to 1, never 0. The old id fails in lookup() from here
        // on, though the carving remains until the next update.
        o->salt = (o->salt % 0xffff) + 1;
        --impl_->liveObstacles;
        impl_->markDirty(static_cast<uint32_t>(o - impl_->obstacles.data()));
    }
}

// True without a mesh even if changes are waiting, since there is nothing to carve them from.
bool NavMesh::obstaclesUpToDate() const { return impl_->dirtyList.empty() || !impl_->cache; }

// Hands one obstacle's change to the tile cache. False when its request queue is full.
bool NavMesh::Impl::carve(Obstacle& o) {
    // A move is a removal followed by a new obstacle. The reference is cleared once the removal is
    // accepted, so if the addition then finds the queue full, a retry only adds.
    if (o.ref) {
        const dtStatus st = cache->removeObstacle(o.ref);
        if (dtStatusDetail(st, DT_BUFFER_TOO_SMALL)) return false;
        o.ref = 0;
    }
    if (!o.alive) return true;
    const NavObstacleDesc& in = o.desc;
    const float r = settings.Agent_Radius;
    const float h = std::max(in.halfExtents.y, 0.0f);
    // The volume reaches down by the agent's height, so ground under a raised obstacle is cut when
    // the agent would not fit beneath. With centre 1.5, half height 0.5 and an agent of 2, it
    // spans -1 to 2 and blocks ground at 0.
    const float bottom = in.center.y - h - settings.Agent_Height;
    const float top = in.center.y + h;
    dtStatus st;
    if (in.shape == NavObstacleShape::Cylinder) {
        const float pos[3] = {in.center.x, bottom, in.center.z};
        // The mesh is already eroded by the agent's radius, so an obstacle has to grow by the same
        // amount to keep equal clearance.
        st = cache->addObstacle(pos, std::max(in.halfExtents.x, 0.0f) + r, top - bottom, &o.ref);
    } else {
        const float center[3] = {in.center.x, 0.5f * (bottom + top), in.center.z};
        const float half[3] = {std::max(in.halfExtents.x, 0.0f) + r, 0.5f * (top - bottom),
                               std::max(in.halfExtents.z, 0.0f) + r};
        // Detour measures the turn like the game: positive turns +z towards +x.
        st = cache->addBoxObstacle(center, half, glm::radians(in.yawDegrees), &o.ref);
    }
    if (dtStatusDetail(st, DT_BUFFER_TOO_SMALL)) return false;
    // Out of obstacle slots: the obstacle stays uncarved rather than failing the frame.
    if (dtStatusFailed(st)) o.ref = 0;
    return true;
}

// Runs the cache until its pending tile rebuilds are finished, or until an update fails, and
// returns how many calls succeeded.
int NavMesh::Impl::updateUntilDone() {
    int calls = 0;
    bool upToDate = false;
    // Each call rebuilds at most one tile; the cap only guards against a cache that never settles.
    while (!upToDate && calls < 100000) {
        if (dtStatusFailed(cache->update(0.0f, mesh, &upToDate))) break;
        ++calls;
    }
    return calls;
}

// Hands over the waiting changes in rounds and finishes the tile rebuilds after each: 20 changes
// go as 8, 8 and 4. Returns the number of cache updates, or 0 when there was nothing to do or no
// mesh.
int NavMesh::updateObstacles() {
    Impl& d = *impl_;
    if (!d.cache || d.dirtyList.empty()) return 0;
    int calls = 0;
    size_t handedTotal = 0;
    size_t next = 0;
    while (next < d.dirtyList.size()) {
        int handed = 0;
        while (next < d.dirtyList.size() && handed < obstacleChangesPerRound) {
            const uint32_t slot = d.dirtyList[next];
            Impl::Obstacle& o = d.obstacles[slot];
            // With the queue full, next stays on this obstacle, and it is tried again after the
            // rebuilds below have drained the queue.
            if (!d.carve(o)) break;
            o.dirty = false;
            if (!o.alive) d.freeSlots.push_back(slot);
            ++next;
            ++handed;
        }
        handedTotal += static_cast<size_t>(handed);
        calls += d.updateUntilDone();
    }
    d.dirtyList.clear();
    if (handedTotal > 0) ++d.version;
    return calls;
}

// Looks for walkable ground within extents, given as half sizes, on either side of the point. On
// failure out is left untouched.
bool NavMesh::nearestPoint(const Vec3& point, const Vec3& extents, Vec3& out) const {
    const Impl& d = *impl_;
    if (!d.query) return false;
    dtPolyRef ref = 0;
    float nearest[3];
    // The search also succeeds when it finds nothing, and only the zero reference tells that
    // apart.
    if (dtStatusFailed(d.query->findNearestPoly(&point.x, &extents.x, &d.filter, &ref, nearest)) || !ref)
        return false;
    out = Vec3(nearest[0], nearest[1], nearest[2]);
    return true;
}

// Moves both ends onto the mesh, finds the chain of polygons between them and pulls it tight into
// corner points. The list is cleared first, so an invalid result leaves it empty, while a partial
// one still holds a route to follow.
NavPathStatus NavMesh::findPath(const Vec3& start, const Vec3& end, const Vec3& extents, std::vector<Vec3>& corners) {
    corners.clear();
    const Impl& d = *impl_;
    if (!d.query) return NavPathStatus::Invalid;
    dtPolyRef startRef = 0, endRef = 0;
    float startPos[3], endPos[3];
    if (dtStatusFailed(d.query->findNearestPoly(&start.x, &extents.x, &d.filter, &startRef, startPos)) || !startRef)
        return NavPathStatus::Invalid;
    if (dtStatusFailed(d.query->findNearestPoly(&end.x, &extents.x, &d.filter, &endRef, endPos)) || !endRef)
        return NavPathStatus::Invalid;

    dtPolyRef path[maxPathPolys];
    int pathCount = 0;
    const dtStatus st = d.query->findPath(startRef, endRef, startPos, endPos, &d.filter, path, &pathCount, maxPathPolys);
    if (dtStatusFailed(st) || pathCount == 0) return NavPathStatus::Invalid;
    bool partial = dtStatusDetail(st, DT_PARTIAL_RESULT) || path[pathCount - 1] != endRef;
    if (path[pathCount - 1] != endRef) {
        // The search stopped short: head for the point of the last polygon nearest the destination.
        float closest[3];
        if (dtStatusSucceed(d.query->closestPointOnPoly(path[pathCount - 1], endPos, closest, nullptr)))
            dtVcopy(endPos, closest);
    }
    // A destination that had to be moved onto the mesh by more than the agent's own clearance (walls
    // and edges keep the agent that far off) is not reached.
    const float dx = endPos[0] - end.x, dz = endPos[2] - end.z;
    // With a radius of 0.5 and cells of 0.3, a destination moved sideways by 0.6 still counts as
    // reached and one moved by 1.0 does not. Height differences are left out of the test.
    const float tolerance = d.settings.Agent_Radius + d.settings.Cell_Size;
    if (dx * dx + dz * dz > tolerance * tolerance) partial = true;

    float straight[maxCorners * 3];
    int count = 0;
    if (dtStatusFailed(d.query->findStraightPath(startPos, endPos, path, pathCount, straight, nullptr, nullptr, &count,
                                                 maxCorners)) ||
        count == 0)
        return NavPathStatus::Invalid;
    // Room for the longest path at once: a path finder's list then never grows as its paths lengthen.
    if (corners.capacity() < static_cast<size_t>(count)) corners.reserve(static_cast<size_t>(maxCorners));
    for (int i = 0; i < count; ++i) corners.emplace_back(straight[3 * i], straight[3 * i + 1], straight[3 * i + 2]);
    return partial ? NavPathStatus::Partial : NavPathStatus::Complete;
}

// Gives the surface as a flat list of triangle corners, three at a time, and the polygon outlines
// as pairs of line ends. Without a mesh both are empty.
NavDebugData NavMesh::debugData() const {
    NavDebugData out;
    const dtNavMesh* m = impl_->mesh;
    if (!m) return out;
    for (int ti = 0; ti < m->getMaxTiles(); ++ti) {
        const dtMeshTile* tile = m->getTile(ti);
        if (!tile || !tile->header) continue;
        for (int pi = 0; pi < tile->header->polyCount; ++pi) {
            const dtPoly& poly = tile->polys[pi];
            // An off-mesh connection is a link between two points and has no surface to draw.
            if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
            const auto vertex = [&](int i) {
                const float* v = &tile->verts[poly.verts[i] * 3];
                return Vec3(v[0], v[1], v[2]);
            };
            // The detail mesh follows the ground more closely than the polygon itself.
            const dtPolyDetail& pd = tile->detailMeshes[pi];
            for (int j = 0; j < pd.triCount; ++j) {
                // Each detail triangle takes four bytes: three vertex indices and a byte of edge
                // flags, which is not needed here.
                const unsigned char* t = &tile->detailTris[(pd.triBase + static_cast<unsigned>(j)) * 4];
                for (int k = 0; k < 3; ++k) {
                    // Indices below the polygon's corner count name its own corners, and higher
                    // ones the extra detail vertices. In a polygon of 5 corners, index 6 is the
                    // detail vertex at vertBase + 1.
                    if (t[k] < poly.vertCount) {
                        out.triangles.push_back(vertex(t[k]));
                    } else {
                        const float* v = &tile->detailVerts[(pd.vertBase + t[k] - poly.vertCount) * 3];
                        out.triangles.emplace_back(v[0], v[1], v[2]);
                    }
                }
            }
            for (int j = 0; j < poly.vertCount; ++j) {
                out.lines.push_back(vertex(j));
                // The remainder joins the last corner back to the first and so closes the outline.
                out.lines.push_back(vertex((j + 1) % poly.vertCount));
            }
        }
    }
    return out;
}

} // namespace platform
