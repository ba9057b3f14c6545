/*
 * Turns a MeshDesc into triangles, bounds, a sharing key or a coarser MeshDesc. buildMesh() picks
 * the builder for the kind, then fixes the winding, then takes the bounds from meshBounds(), so
 * the builders need only give right positions and normals and may list triangles in either
 * direction. The key, the bounds and the coarse shape are worked out from the description alone,
 * without building anything. A change to how a builder reads a field therefore has to be matched
 * in meshKeyOf() and meshBounds(). Nothing here keeps state between calls.
 */
#include "platform/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

MeshKind meshKindFromName(std::string_view name, bool* known) {
    struct Entry {
        std::string_view name;
        MeshKind kind;
    };
    // The empty name is an entry of its own, so "" gives None with `known` true, while a misspelt
    // name gives None with `known` false. Names are compared exactly, so "Box" is unknown.
    static constexpr Entry entries[] = {{"", MeshKind::None},          {"box", MeshKind::Box},
                                        {"cylinder", MeshKind::Cylinder}, {"sphere", MeshKind::Sphere},
                                        {"plane", MeshKind::Plane},     {"heightfield", MeshKind::HeightField},
                                        {"model", MeshKind::Model}};
    for (const auto& e : entries)
        if (e.name == name) {
            if (known) *known = true;
            return e.kind;
        }
    if (known) *known = false;
    return MeshKind::None;
}

MeshKey meshKeyOf(const MeshDesc& d) {
    MeshKey k;
    k.kind = d.kind;
    k.size = d.size;
    k.center = d.center;
    // Fields that the kind does not use are left at their defaults, so that two boxes with 12 and
    // 24 segments get equal keys and share one mesh. Models are told apart by the address of their
    // data, not by its content.
    k.model = d.kind == MeshKind::Model ? d.model : nullptr;
    k.segments = d.kind == MeshKind::Cylinder || d.kind == MeshKind::Sphere ? d.segments : 0;
    if (d.kind == MeshKind::HeightField) {
        k.resolution = d.resolution;
        uint64_t hash = 1469598103934665603ull;
        if (d.heights)
            for (float h : *d.heights) {
                // The bits of the float are hashed, not its value, so that any change to a sample,
                // however small, enters the hash. The samples themselves are not kept in the key.
                uint32_t bits;
                std::memcpy(&bits, &h, 4);
                hash = (hash ^ bits) * 1099511628211ull;
            }
        k.heights = hash;
    }
    return k;
}

size_t MeshKeyHash::operator()(const MeshKey& k) const {
    uint64_t hash = 1469598103934665603ull;
    // Fields are mixed in one at a time because the struct as a whole may hold padding bytes,
    // which can differ between equal keys.
    auto mix = [&](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
    };
    const int kind = static_cast<int>(k.kind);
    mix(&kind, sizeof kind);
    mix(&k.size, sizeof k.size);
    mix(&k.center, sizeof k.center);
    mix(&k.segments, sizeof k.segments);
    mix(&k.resolution, sizeof k.resolution);
    mix(&k.heights, sizeof k.heights);
    mix(&k.model, sizeof k.model);
    return static_cast<size_t>(hash);
}

namespace {

float sample(const MeshDesc& d, int x, int z) {
    // Samples lie row by row in z: with a resolution of 4, x 1 and z 2 read element 9. A missing
    // or short list reads as 0, so callers need not check its length.
    const size_t i = static_cast<size_t>(z) * static_cast<size_t>(d.resolution) + static_cast<size_t>(x);
    return d.heights && i < d.heights->size() ? (*d.heights)[i] : 0.0f;
}

// With fewer than two samples a side there is no cell to draw, and the step 1 / (resolution - 1)
// would divide by zero.
bool heightFieldUsable(const MeshDesc& d) { return d.resolution >= 2; }

// Makes every triangle wind counter-clockwise seen from the side its vertex normals face. In a
// left-handed frame that side sees cross(b - a, c - a) pointing away from it.
void fixWinding(MeshData& m) {
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const MeshVertex& a = m.vertices[m.indices[t]];
        const MeshVertex& b = m.vertices[m.indices[t + 1]];
        const MeshVertex& c = m.vertices[m.indices[t + 2]];
        const Vec3 n = glm::cross(b.position - a.position, c.position - a.position);
        // Only the sign counts, so the three normals are summed without normalising. Swapping two
        // corners reverses the triangle; one without area gives 0 and is left as it is.
        if (glm::dot(n, a.normal + b.normal + c.normal) > 0.0f) std::swap(m.indices[t + 1], m.indices[t + 2]);
    }
}

// u and v are half edges, so the corners are centre ± u ± v. Texture coordinates run from 0 to
// uvScale. Indices are offset by the vertices already present, which lets several quads go into
// one mesh.
void addQuad(MeshData& m, const Vec3& centre, const Vec3& normal, const Vec3& u, const Vec3& v, Vec2 uvScale) {
    const auto base = static_cast<uint32_t>(m.vertices.size());
    const Vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const Vec2& c : corners)
        m.vertices.push_back({centre + c.x * u + c.y * v, normal, (c * 0.5f + 0.5f) * uvScale});
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

// Each face gets four vertices of its own, 24 in all, because a corner shared by three faces could
// not hold three normals.
void buildBox(const MeshDesc& d, MeshData& m) {
    const Vec3 h = d.size * 0.5f;
    const Vec3 axes[3] = {vec3::right, vec3::up, vec3::forward};
    for (int a = 0; a < 3; ++a)
        for (float s : {-1.0f, 1.0f}) {
            const Vec3 n = axes[a] * s;
            // The two axes after `a`, wrapping round, span the face: for a = 1 (up) they are
            // forward and right, each with its own half extent.
            const Vec3 u = axes[(a + 1) % 3];
            const Vec3 v = axes[(a + 2) % 3];
            addQuad(m, d.center + n * h[a], n, u * h[(a + 1) % 3], v * h[(a + 2) % 3], Vec2(1, 1));
        }
}

// Size y is not used, which is why meshBounds() gives planes no height. A plane of 20 by 10 m gets
// texture coordinates up to (2, 1).
void buildPlane(const MeshDesc& d, MeshData& m) {
    // Tiled once a metre along each side, so ground textures keep their scale on large planes.
    addQuad(m, d.center, vec3::up, vec3::right * d.size.x * 0.5f, vec3::forward * d.size.z * 0.5f,
            Vec2(d.size.x, d.size.z) * 0.1f);
}

void buildCylinder(const MeshDesc& d, MeshData& m) {
    const int n = std::max(3, d.segments);
    const Vec3 h = d.size * 0.5f;
    constexpr float twoPi = 6.2831853f;
    // Runs to n inclusive: the last pair lies on the first but has u = 1 instead of 0. Without it
    // the last side face would run the texture backwards from near 1 to 0.
    for (int i = 0; i <= n; ++i) {
        const float a = twoPi * static_cast<float>(i) / static_cast<float>(n);
        const Vec3 dir(std::cos(a), 0, std::sin(a));
        const Vec3 p(dir.x * h.x, 0, dir.z * h.z);
        const float u = static_cast<float>(i) / static_cast<float>(n);
        m.vertices.push_back({d.center + p - Vec3(0, h.y, 0), dir, {u, 0}});
        m.vertices.push_back({d.center + p + Vec3(0, h.y, 0), dir, {u, 1}});
    }
    for (int i = 0; i < n; ++i) {
        // Vertices come in pairs, bottom then top, so segment i uses 2i to 2i + 3.
        const auto b = static_cast<uint32_t>(i * 2);
        for (uint32_t k : {0u, 1u, 3u, 0u, 3u, 2u}) m.indices.push_back(b + k);
    }
    // The caps repeat the rim with vertical normals, which keeps the edge sharp in the lighting.
    // With 24 segments the side has 50 vertices and each cap 26, its centre included.
    for (float s : {-1.0f, 1.0f}) {
        const auto centreIndex = static_cast<uint32_t>(m.vertices.size());
        const Vec3 normal(0, s, 0);
        m.vertices.push_back({d.center + Vec3(0, s * h.y, 0), normal, {0.5f, 0.5f}});
        for (int i = 0; i <= n; ++i) {
            const float a = twoPi * static_cast<float>(i) / static_cast<float>(n);
            const Vec3 p(std::cos(a) * h.x, s * h.y, std::sin(a) * h.z);
            m.vertices.push_back({d.center + p, normal, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)}});
        }
        for (int i = 0; i < n; ++i) {
            m.indices.push_back(centreIndex);
            m.indices.push_back(centreIndex + 1 + static_cast<uint32_t>(i));
            m.indices.push_back(centreIndex + 2 + static_cast<uint32_t>(i));
        }
    }
}

void buildSphere(const MeshDesc& d, MeshData& m) {
    const int around = std::max(3, d.segments);
    // Half as many rings as segments around, since pole to pole is half a turn: 24 segments give
    // 12 rings, so 13 rows of 25 vertices. The lower limits keep the shape closed for small or
    // negative counts.
    const int rings = std::max(2, around / 2);
    const Vec3 h = d.size * 0.5f;
    constexpr float pi = 3.14159265f;
    for (int r = 0; r <= rings; ++r) {
        const float phi = pi * static_cast<float>(r) / static_cast<float>(rings);
        for (int i = 0; i <= around; ++i) {
            const float theta = 2.0f * pi * static_cast<float>(i) / static_cast<float>(around);
            // phi starts at the bottom pole and ends at the top one, so the texture's v grows
            // upwards.
            const Vec3 dir(std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta));
            // On an ellipsoid the normal is the direction divided by the half extents, not the
            // direction itself. The tiny lower limit avoids dividing by zero when an extent is 0.
            const Vec3 normal = glm::normalize(dir / glm::max(h, Vec3(1e-6f)));
            m.vertices.push_back({d.center + dir * h, normal,
                                  {static_cast<float>(i) / static_cast<float>(around),
                                   static_cast<float>(r) / static_cast<float>(rings)}});
        }
    }
    // A row has one vertex more than the segments, the seam being doubled as on the cylinder.
    const auto row = static_cast<uint32_t>(around + 1);
    for (int r = 0; r < rings; ++r)
        for (int i = 0; i < around; ++i) {
            const uint32_t a = static_cast<uint32_t>(r) * row + static_cast<uint32_t>(i);
            for (uint32_t k : {a, a + 1, a + row + 1, a, a + row + 1, a + row}) m.indices.push_back(k);
        }
}

void buildHeightField(const MeshDesc& d, MeshData& m) {
    if (!heightFieldUsable(d)) return;
    const int n = d.resolution;
    // n samples span n - 1 steps: 5 samples over 40 m lie 10 m apart, and the last one falls
    // exactly on the far edge.
    const float step = 1.0f / static_cast<float>(n - 1);
    auto at = [&](int x, int z) {
        // Sample (0, 0) sits at the object's origin, as on the terrain collider, so one object can
        // carry both and they match.
        return d.center + Vec3(static_cast<float>(x) * step * d.size.x, sample(d, x, z) * d.size.y,
                               static_cast<float>(z) * step * d.size.z);
    };
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // The slope is taken between the neighbours on both sides; at the border the index is
            // clamped, so the sample itself stands in for the missing one.
            const int x0 = std::max(0, x - 1), x1 = std::min(n - 1, x + 1);
            const int z0 = std::max(0, z - 1), z1 = std::min(n - 1, z + 1);
            // The z difference comes first: z cross x points up, the other order would turn the
            // normals down and with them, through fixWinding(), the visible side.
            const Vec3 normal = glm::normalize(glm::cross(at(x, z1) - at(x, z0), at(x1, z) - at(x0, z)));
            m.vertices.push_back({at(x, z), normal, Vec2(x, z) * step * Vec2(d.size.x, d.size.z) * 0.1f});
        }
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            const auto a = static_cast<uint32_t>(z * n + x);
            const auto w = static_cast<uint32_t>(n);
            for (uint32_t k : {a, a + 1, a + w + 1, a, a + w + 1, a + w}) m.indices.push_back(k);
        }
}

} // namespace

// A cylinder 30 pixels across gets level 1, one of 20 pixels level 2. Models know no level 1. With
// `ownVertices` a model stays whole, because its box would not show the moved vertices.
int detailLevel(const MeshDesc& d, float pixels, bool ownVertices) {
    // Below these a 24-sided wheel and a 12-sided one, and a track link (a few pixels of grouser) and
    // its box, look alike.
    constexpr float kCoarse = 48.0f, kCoarsest = 24.0f;
    switch (d.kind) {
    case MeshKind::Cylinder:
    case MeshKind::Sphere: return pixels < kCoarsest ? 2 : pixels < kCoarse ? 1 : 0;
    case MeshKind::Model: return !ownVertices && d.model && pixels < kCoarsest ? 2 : 0;
    default: return 0;
    }
}

MeshDesc coarseMesh(const MeshDesc& d, int level) {
    if (level <= 0) return d;
    MeshDesc c = d;
    if (d.kind == MeshKind::Cylinder || d.kind == MeshKind::Sphere) {
        // The smaller count wins, so a shape made with 6 segments is not refined by being drawn
        // coarsely.
        c.segments = std::min(d.segments, level == 1 ? 12 : 8);
    } else if (d.kind == MeshKind::Model && d.model && level >= 2) {
        c.kind = MeshKind::Box;
        c.model = nullptr;
        c.size = (d.model->boundsMax - d.model->boundsMin) * d.size;
        // The box must cover what meshBounds() gives for the model. With model bounds 0 to 2, size
        // 3 and centre 1 along an axis, it is 6 long around 4, from 1 to 7.
        c.center = d.center + (d.model->boundsMin + d.model->boundsMax) * 0.5f * d.size;
    }
    return c;
}

// On false the outputs are left untouched; besides None this covers a model without data and a
// height field of less than two samples a side.
bool meshBounds(const MeshDesc& d, Vec3& boundsMin, Vec3& boundsMax) {
    Vec3 h = d.size * 0.5f;
    switch (d.kind) {
    case MeshKind::None: return false;
    case MeshKind::Box:
    case MeshKind::Cylinder:
    case MeshKind::Sphere: break;
    case MeshKind::Plane: h.y = 0.0f; break;
    case MeshKind::Model:
        if (!d.model) return false;
        boundsMin = d.center + d.model->boundsMin * d.size;
        boundsMax = d.center + d.model->boundsMax * d.size;
        return true;
    case MeshKind::HeightField: {
        if (!heightFieldUsable(d)) return false;
        // Every sample is read to find the lowest and highest, so the cost grows with the square
        // of the resolution.
        float lo = kInfinity, hi = -kInfinity;
        for (int z = 0; z < d.resolution; ++z)
            for (int x = 0; x < d.resolution; ++x) {
                lo = std::min(lo, sample(d, x, z));
                hi = std::max(hi, sample(d, x, z));
            }
        // A height field starts at `center` and extends along +x and +z, unlike the other
        // primitives, which lie around it.
        boundsMin = d.center + Vec3(0.0f, lo * d.size.y, 0.0f);
        boundsMax = d.center + Vec3(d.size.x, hi * d.size.y, d.size.z);
        return true;
    }
    }
    boundsMin = d.center - h;
    boundsMax = d.center + h;
    return true;
}

MeshData buildMesh(const MeshDesc& d) {
    MeshData m;
    switch (d.kind) {
    case MeshKind::None: return m;
    case MeshKind::Box: buildBox(d, m); break;
    case MeshKind::Cylinder: buildCylinder(d, m); break;
    case MeshKind::Sphere: buildSphere(d, m); break;
    case MeshKind::Plane: buildPlane(d, m); break;
    case MeshKind::HeightField: buildHeightField(d, m); break;
    case MeshKind::Model:
        if (!d.model) return m;
        m = *d.model;
        for (MeshVertex& v : m.vertices) {
            v.position = d.center + v.position * d.size;
            // Normals are divided by the scale where positions are multiplied, which keeps them
            // perpendicular to a surface stretched unevenly: (1, 1, 0) at size (2, 1, 1) leans to
            // (0.5, 1, 0) before normalising.
            v.normal = normalizeOrZero(v.normal / d.size);
        }
        break;
    }
    // Needs the final positions and normals. It also puts right a model mirrored by a negative
    // size, whose triangles would otherwise face inwards.
    fixWinding(m);
    // Replaces the unscaled bounds copied with a model. For a height field that built nothing the
    // call fails and the bounds stay zero.
    meshBounds(d, m.boundsMin, m.boundsMax);
    return m;
}

// Every index must point at an existing vertex, and the normals must be set beforehand, as they
// decide the side.
void orientTriangles(MeshData& mesh) { fixWinding(mesh); }

} // namespace platform
