#include "platform/nav/NavGeometry.h"

#include <utility>

namespace platform {

void NavGeometry::addTriangle(const Vec3& a, const Vec3& b, const Vec3& c) {
    const int base = static_cast<int>(vertices.size());
    vertices.push_back(a);
    vertices.push_back(b);
    vertices.push_back(c);
    triangles.insert(triangles.end(), {base, base + 1, base + 2});
}

void NavGeometry::addBox(const Mat4& pose, const Vec3& center, const Vec3& h) {
    const int base = static_cast<int>(vertices.size());
    for (int i = 0; i < 8; ++i) {
        const Vec3 local = center + Vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
        vertices.push_back(Vec3(pose * Vec4(local, 1.0f)));
    }
    // Corner i has x from bit 0, y from bit 1, z from bit 2. Each face is listed so that
    // cross(b - a, c - a) points out of the box.
    static const int faces[6][4] = {
        {2, 6, 7, 3}, // top (+y)
        {0, 1, 5, 4}, // bottom (-y)
        {1, 3, 7, 5}, // +x
        {0, 4, 6, 2}, // -x
        {4, 5, 7, 6}, // +z
        {0, 2, 3, 1}, // -z
    };
    // A mirroring pose turns every face inside out; swap the winding back.
    const bool mirrored = glm::determinant(glm::mat3(pose)) < 0.0f;
    for (const auto& f : faces) {
        const int a = base + f[0], b = base + f[1], c = base + f[2], d = base + f[3];
        if (mirrored) triangles.insert(triangles.end(), {a, c, b, a, d, c});
        else triangles.insert(triangles.end(), {a, b, c, a, c, d});
    }
}

void NavGeometry::addBox(const Vec3& worldCenter, const Vec3& halfExtents, float yawDegrees) {
    Mat4 pose = glm::translate(Mat4(1.0f), worldCenter);
    pose = pose * glm::mat4_cast(angleAxis(yawDegrees, vec3::up));
    addBox(pose, vec3::zero, halfExtents);
}

void NavGeometry::addHeightField(const NavHeightField& f) {
    if (f.columns < 2 || f.rows < 2 || f.heights.size() < static_cast<size_t>(f.columns) * f.rows) return;
    const int base = static_cast<int>(vertices.size());
    vertices.reserve(vertices.size() + static_cast<size_t>(f.columns) * f.rows);
    for (int z = 0; z < f.rows; ++z)
        for (int x = 0; x < f.columns; ++x)
            vertices.push_back(f.origin + Vec3(x * f.cellSizeX, f.heights[static_cast<size_t>(z) * f.columns + x],
                                               z * f.cellSizeZ));
    triangles.reserve(triangles.size() + static_cast<size_t>(f.columns - 1) * (f.rows - 1) * 6);
    for (int z = 0; z + 1 < f.rows; ++z) {
        for (int x = 0; x + 1 < f.columns; ++x) {
            const int i00 = base + z * f.columns + x, i10 = i00 + 1;
            const int i01 = i00 + f.columns, i11 = i01 + 1;
            // Going +z then +x from a corner gives an upward normal.
            triangles.insert(triangles.end(), {i00, i01, i11, i00, i11, i10});
        }
    }
}

void NavGeometry::append(const NavGeometry& other) {
    const int base = static_cast<int>(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    triangles.reserve(triangles.size() + other.triangles.size());
    for (int i : other.triangles) triangles.push_back(base + i);
}

namespace {
struct Collectors {
    int nextId = 1;
    std::vector<std::pair<int, NavGeometryCollector>> list;
};
Collectors& collectors() {
    static Collectors c;
    return c;
}
} // namespace

int addNavGeometryCollector(NavGeometryCollector collector) {
    auto& c = collectors();
    c.list.emplace_back(c.nextId, std::move(collector));
    return c.nextId++;
}

void removeNavGeometryCollector(int id) {
    auto& list = collectors().list;
    std::erase_if(list, [id](const auto& entry) { return entry.first == id; });
}

void collectNavGeometry(Scene& scene, NavGeometry& out) {
    // A copy, so that a collector may add or remove collectors without breaking the loop.
    const auto list = collectors().list;
    for (const auto& [id, collector] : list) collector(scene, out);
}

} // namespace platform
