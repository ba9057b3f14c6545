#include "platform/render/Camera.h"

#include "platform/core/Scene.h"
#include "platform/core/WindowHooks.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform {

void Camera::describe(TypeInfo<Camera>& t) {
    t.field("Field_Of_View", &Camera::Field_Of_View, "Vertical field of view. [Limits: 0.01 < value < 179] [Units: degrees]");
    t.field("Near_Clip", &Camera::Near_Clip, "Nearest distance drawn. [Limits: > 0] [Units: m]");
    t.field("Far_Clip", &Camera::Far_Clip, "Farthest distance drawn. [Limits: > Near_Clip] [Units: m]");
    t.field("Depth", &Camera::Depth, "Drawing order; higher depths draw later, over the others.");
    t.field("Culling_Mask", &Camera::Culling_Mask, "Bit n set: layer n is drawn; -1 draws every layer.");
    t.field("Viewport_Rect", &Camera::Viewport_Rect, "x, y, width, height as fractions of the screen, origin bottom left.");
    t.field("Clear_Color", &Camera::Clear_Color, "Background colour of the viewport.");
    t.field("Clear_Depth_Only", &Camera::Clear_Depth_Only, "Keep earlier cameras' pictures; clear depth only.");
}

namespace {

// Every camera there is, in the order they were made, which is their order in their scenes. The
// lookups below run every frame and would otherwise test every component of the scene. A type's
// defaults are a camera too, which may be made while a scene file is parsed off the main thread.
struct CameraList {
    std::mutex lock;
    std::vector<Camera*> cameras;
};

CameraList& cameraList() {
    static CameraList list;
    return list;
}

bool inScene(const Camera& c, const Scene& scene) {
    return c.handle().generation != 0 && &c.scene() == &scene && c.isActiveAndEnabled(); // not the defaults
}

} // namespace

Camera::Camera() {
    CameraList& list = cameraList();
    std::lock_guard<std::mutex> hold(list.lock);
    list.cameras.push_back(this);
}

Camera::~Camera() {
    CameraList& list = cameraList();
    std::lock_guard<std::mutex> hold(list.lock);
    std::erase(list.cameras, this);
}

Camera* Camera::main(const Scene& scene) {
    CameraList& list = cameraList();
    std::lock_guard<std::mutex> hold(list.lock);
    for (Camera* cam : list.cameras)
        if (inScene(*cam, scene) && cam->gameObject().compareTag("MainCamera")) return cam;
    return nullptr;
}

void Camera::allCameras(const Scene& scene, std::vector<Camera*>& out) {
    out.clear();
    {
        CameraList& list = cameraList();
        std::lock_guard<std::mutex> hold(list.lock);
        for (Camera* cam : list.cameras)
            if (inScene(*cam, scene)) out.push_back(cam);
    }
    // By depth, equal depths in list order. An insertion sort: a handful of cameras, and unlike the
    // library's stable sort it needs no buffer from the heap every frame.
    for (size_t i = 1; i < out.size(); ++i) {
        Camera* c = out[i];
        size_t j = i;
        for (; j > 0 && c->Depth < out[j - 1]->Depth; --j) out[j] = out[j - 1];
        out[j] = c;
    }
}

PixelRect Camera::pixelRect() const {
    const ScreenInfo& s = screen();
    const Vec4 r = glm::clamp(Viewport_Rect, Vec4(0), Vec4(1));
    const float x0 = r.x * s.width, y0 = r.y * s.height;
    const float x1 = std::min(1.0f, r.x + r.z) * s.width, y1 = std::min(1.0f, r.y + r.w) * s.height;
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

float Camera::aspect() const {
    const PixelRect r = pixelRect();
    return r.height > 0.0f && r.width > 0.0f ? r.width / r.height : 1.0f;
}

Mat4 Camera::worldToCamera() const {
    const Transform& t = transform();
    const Mat4 cameraToWorld = glm::translate(Mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
    return glm::inverse(cameraToWorld);
}

namespace {
float clampedFov(float degrees) { return std::clamp(degrees, 0.01f, 179.0f) * kDegToRad; }
} // namespace

Mat4 Camera::projection() const {
    const float n = std::max(Near_Clip, 1e-4f);
    const float f = std::max(Far_Clip, n * 1.001f);
    return glm::perspectiveLH_NO(clampedFov(Field_Of_View), aspect(), n, f);
}

Vec3 Camera::worldToViewportPoint(const Vec3& world) const {
    const Vec3 c = Vec3(worldToCamera() * Vec4(world, 1.0f));
    const float tanHalf = std::tan(clampedFov(Field_Of_View) * 0.5f);
    // Points behind the camera come out mirrored, as through a projection; their negative depth says so.
    const float z = std::abs(c.z) > 1e-12f ? c.z : 1e-12f;
    const float ndcX = c.x / (z * tanHalf * aspect());
    const float ndcY = c.y / (z * tanHalf);
    return {ndcX * 0.5f + 0.5f, ndcY * 0.5f + 0.5f, c.z};
}

Vec3 Camera::viewportToScreenPoint(const Vec3& v) const {
    const PixelRect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vec3 Camera::screenToViewportPoint(const Vec3& p) const {
    const PixelRect r = pixelRect();
    return {r.width > 0 ? (p.x - r.x) / r.width : 0.0f, r.height > 0 ? (p.y - r.y) / r.height : 0.0f, p.z};
}

Vec3 Camera::worldToScreenPoint(const Vec3& world) const { return viewportToScreenPoint(worldToViewportPoint(world)); }

Vec3 Camera::viewportToWorldPoint(const Vec3& v) const {
    const float tanHalf = std::tan(clampedFov(Field_Of_View) * 0.5f);
    const float ndcX = v.x * 2.0f - 1.0f, ndcY = v.y * 2.0f - 1.0f;
    const Vec3 c(ndcX * v.z * tanHalf * aspect(), ndcY * v.z * tanHalf, v.z);
    const Transform& t = transform();
    return t.position() + t.rotation() * c;
}

Vec3 Camera::screenToWorldPoint(const Vec3& p) const { return viewportToWorldPoint(screenToViewportPoint(p)); }

Ray Camera::viewportPointToRay(const Vec2& v) const {
    const Vec3 nearPoint = viewportToWorldPoint(Vec3(v, Near_Clip));
    const Vec3 farPoint = viewportToWorldPoint(Vec3(v, Near_Clip + 1.0f));
    return {nearPoint, glm::normalize(farPoint - nearPoint)};
}

Ray Camera::screenPointToRay(const Vec2& p) const {
    return viewportPointToRay(Vec2(screenToViewportPoint(Vec3(p, 0.0f))));
}

void Camera::frustumPlanes(Vec4 planes[6]) const {
    // Rows of the combined matrix give the planes (Gribb and Hartmann); clip w is the camera depth.
    const Mat4 m = glm::transpose(projection() * worldToCamera());
    const Vec4 r0 = m[0], r1 = m[1], r2 = m[2], r3 = m[3];
    planes[0] = r3 + r0;
    planes[1] = r3 - r0;
    planes[2] = r3 + r1;
    planes[3] = r3 - r1;
    planes[4] = r3 + r2;
    planes[5] = r3 - r2;
    for (int i = 0; i < 6; ++i) planes[i] /= glm::length(Vec3(planes[i]));
}

bool boxInFrustum(const Vec4 planes[6], const Vec3& lo, const Vec3& hi) {
    for (int i = 0; i < 6; ++i) {
        const Vec3 n(planes[i]);
        const Vec3 farthest(n.x >= 0 ? hi.x : lo.x, n.y >= 0 ? hi.y : lo.y, n.z >= 0 ? hi.z : lo.z);
        if (glm::dot(n, farthest) + planes[i].w < 0.0f) return false;
    }
    return true;
}

TANKS_REGISTER_COMPONENT(Camera)

} // namespace platform
