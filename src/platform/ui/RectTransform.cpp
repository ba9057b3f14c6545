#include "platform/ui/RectTransform.h"

#include "platform/core/WindowHooks.h"
#include "platform/ui/Widgets.h"

#include <cmath>

namespace platform {

void RectTransform::describe(TypeInfo<RectTransform>& t) {
    t.field("Anchor_Min", &RectTransform::Anchor_Min, "Lower-left anchor, fraction of the parent. [Limits: 0..1]");
    t.field("Anchor_Max", &RectTransform::Anchor_Max, "Upper-right anchor, fraction of the parent. [Limits: 0..1]");
    t.field("Pivot", &RectTransform::Pivot, "Point placed, scaled and turned about. [Limits: 0..1]");
    t.field("Anchored_Position", &RectTransform::Anchored_Position, "Pivot offset from the anchors. [Units: px]");
    t.field("Size", &RectTransform::Size, "Size, added to the anchors' span. [Units: px]");
    t.field("Scale", &RectTransform::Scale, "Scale about the pivot.");
    t.field("Rotation", &RectTransform::Rotation, "Counter-clockwise turn about the pivot. [Units: degrees]");
}
TANKS_REGISTER_COMPONENT(RectTransform)

const RectTransform* RectTransform::parentRect() const {
    // A Canvas is the screen: its own layout fields do not move it.
    if (gameObject().getComponent<Canvas>()) return nullptr;
    const GameObject* parent = gameObject().parent();
    return parent ? parent->getComponent<RectTransform>() : nullptr;
}

namespace {
// The layer's scale for a widget with no widget parent: that of the Canvas on its object or its parent's.
float layerScale(const GameObject& o) {
    if (const Canvas* c = o.getComponent<Canvas>()) return c->scaleFactor();
    if (const GameObject* p = o.parent())
        if (const Canvas* c = p->getComponent<Canvas>()) return c->scaleFactor();
    return 1.0f;
}
Rect layerArea(float k) { return Rect{{0, 0}, {screen().width / k, screen().height / k}}; }
glm::mat3 scaling(float k) { return glm::mat3(k, 0, 0, 0, k, 0, 0, 0, 1); }
} // namespace

Rect RectTransform::parentArea() const {
    if (const RectTransform* p = parentRect()) return p->rect();
    return layerArea(layerScale(gameObject()));
}

Rect RectTransform::rect() const {
    if (gameObject().getComponent<Canvas>()) return layerArea(layerScale(gameObject()));
    const Rect area = parentArea();
    const Vec2 lo = area.min + Anchor_Min * area.size;
    const Vec2 hi = area.min + Anchor_Max * area.size;
    const Vec2 size = (hi - lo) + Size;
    const Vec2 pivot = lo + (hi - lo) * Pivot + Anchored_Position;
    return Rect{pivot - size * Pivot, size};
}

glm::mat3 RectTransform::toScreen() const {
    if (gameObject().getComponent<Canvas>()) return scaling(layerScale(gameObject()));
    const RectTransform* p = parentRect();
    const glm::mat3 parent = p ? p->toScreen() : scaling(layerScale(gameObject()));
    const Rect r = rect();
    const Vec2 pivot = r.min + r.size * Pivot;
    const float a = Rotation * kDegToRad;
    const float c = std::cos(a), s = std::sin(a);
    // Columns: T(pivot) * R * S * T(-pivot).
    glm::mat3 rs(c * Scale.x, s * Scale.x, 0, -s * Scale.y, c * Scale.y, 0, 0, 0, 1);
    const Vec2 offset = pivot - Vec2(rs[0][0] * pivot.x + rs[1][0] * pivot.y, rs[0][1] * pivot.x + rs[1][1] * pivot.y);
    rs[2][0] = offset.x;
    rs[2][1] = offset.y;
    return parent * rs;
}

Vec2 RectTransform::fromScreen(const Vec2& screenPoint) const { return apply(glm::inverse(toScreen()), screenPoint); }

bool RectTransform::contains(const Vec2& screenPoint) const {
    const glm::mat3 m = toScreen();
    if (std::fabs(glm::determinant(m)) < 1e-12f) return false; // scaled to nothing
    return rect().contains(apply(glm::inverse(m), screenPoint));
}

void RectTransform::screenCorners(Vec2 out[4]) const {
    const glm::mat3 m = toScreen();
    const Rect r = rect();
    out[0] = apply(m, r.min);
    out[1] = apply(m, {r.max().x, r.min.y});
    out[2] = apply(m, r.max());
    out[3] = apply(m, {r.min.x, r.max().y});
}

Vec2 RectTransform::screenPivot() const {
    const Rect r = rect();
    return apply(toScreen(), r.min + r.size * Pivot);
}

void RectTransform::setScreenPosition(const Vec2& screenPoint) {
    const RectTransform* p = parentRect();
    const Vec2 local = apply(glm::inverse(p ? p->toScreen() : scaling(layerScale(gameObject()))), screenPoint);
    const Rect r = rect();
    Anchored_Position += local - (r.min + r.size * Pivot);
}

} // namespace platform
