#pragma once
// A view of the scene. The projections work the same with and without a window: the screen size comes
// from platform::screen(), so game logic that aims through the camera runs in headless tests too.
// Screen points are pixels from the bottom-left corner of the screen; their z is the depth in front
// of the camera in metres (negative behind it). Viewport points are the same in fractions of the
// camera's own viewport.

#include "platform/core/Component.h"

#include <vector>

namespace platform {

class Scene;

struct Ray {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 1}; // unit length
    Vec3 at(float distance) const { return origin + direction * distance; }
};

/// A pixel rectangle on the screen, origin bottom left.
struct PixelRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(const Vec2& p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

class Camera : public Component {
public:
    float Field_Of_View = 60.0f;      ///< Vertical field of view. [Limits: 0.01 < value < 179] [Units: degrees]
    float Near_Clip = 0.3f;           ///< Nearest distance drawn. [Limits: > 0] [Units: m]
    float Far_Clip = 1000.0f;         ///< Farthest distance drawn. [Limits: > Near_Clip] [Units: m]
    float Depth = 0.0f;               ///< Drawing order: cameras of higher depth draw later, over the others.
    int Culling_Mask = -1;            ///< Bit n set: objects on layer n are drawn. -1 draws every layer.
    Vec4 Viewport_Rect{0, 0, 1, 1};   ///< x, y, width, height as fractions of the screen, origin bottom left.
    Color Clear_Color{0.55f, 0.68f, 0.85f, 1.0f}; ///< Background of the viewport.
    bool Clear_Depth_Only = false;    ///< Keep what earlier cameras drew and clear only depth (insets, sights).

    Camera();
    ~Camera() override;
    static void describe(TypeInfo<Camera>& t);

    /// The enabled camera tagged "MainCamera", or null. The first in creation order when there are more.
    static Camera* main(const Scene& scene);
    /// Enabled cameras in drawing order (depth, then creation order).
    static void allCameras(const Scene& scene, std::vector<Camera*>& out);

    PixelRect pixelRect() const;
    float aspect() const;
    bool drawsLayer(int layer) const { return (static_cast<unsigned>(Culling_Mask) >> (layer & 31)) & 1u; }

    /// World to camera space (x right, y up, z forward, in metres); the object's scale is ignored.
    Mat4 worldToCamera() const;
    /// Camera space to clip space of a left-handed frame (depth -1 at the near plane, 1 at the far one).
    Mat4 projection() const;

    Vec3 worldToScreenPoint(const Vec3& world) const;
    Vec3 worldToViewportPoint(const Vec3& world) const;
    /// The world point that shows at screen pixel (x, y) at depth z in front of the camera.
    Vec3 screenToWorldPoint(const Vec3& screenPoint) const;
    Vec3 viewportToWorldPoint(const Vec3& viewportPoint) const;
    Vec3 screenToViewportPoint(const Vec3& screenPoint) const;
    Vec3 viewportToScreenPoint(const Vec3& viewportPoint) const;
    /// A ray from the near plane through the screen pixel, away from the camera.
    Ray screenPointToRay(const Vec2& screenPoint) const;
    Ray viewportPointToRay(const Vec2& viewportPoint) const;

    /// The six planes of the view volume in world space (normals inward: dot(n, p) + d >= 0 inside).
    void frustumPlanes(Vec4 planes[6]) const;
};

/// Whether a world box touches the view volume of the planes (conservative: may say yes near corners).
bool boxInFrustum(const Vec4 planes[6], const Vec3& boxMin, const Vec3& boxMax);

} // namespace platform
