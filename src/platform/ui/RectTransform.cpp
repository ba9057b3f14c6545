/*
 * Places widgets and builds the matrices that carry them to the screen. layout climbs through
 * parentLayout to a Canvas or an object with no widget parent, then on the way back places each
 * rectangle with placedIn and multiplies its turn and scale onto the parent's matrix. The public
 * queries go through this walk; setScreenPosition stops at the parent's frame. Nothing is cached,
 * so a changed field shows at the next call.
 */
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

namespace {
// The layer's scale for a widget with no widget parent: that of the Canvas on its object or its parent's.
float layerScale(const GameObject& o) {
    if (const Canvas* c = o.getComponent<Canvas>()) return c->scaleFactor();
    if (const GameObject* p = o.parent())
        if (const Canvas* c = p->getComponent<Canvas>()) return c->scaleFactor();
    return 1.0f;
}
// In layer units, not pixels: a screen 1920 pixels wide at k = 1.5 gives 1280, which scaling(k)
// brings back to 1920.
Rect layerArea(float k) { return Rect{{0, 0}, {screen().width / k, screen().height / k}}; }
glm::mat3 scaling(float k) { return glm::mat3(k, 0, 0, 0, k, 0, 0, 0, 1); }
} // namespace

Rect RectTransform::parentLayout(glm::mat3* parentToScreen) const {
    // Not a Canvas: the parent widget's rectangle and matrix, or the layer's.
    const GameObject* parent = gameObject().parent();
    if (const RectTransform* p = parent ? parent->getComponent<RectTransform>() : nullptr) return p->layout(parentToScreen);
    const float k = layerScale(gameObject());
    if (parentToScreen) *parentToScreen = scaling(k);
    return layerArea(k);
}

// Anchors at 0.5 in an area 1000 wide, with Size 100, Pivot 0.5 and position 20, put the pivot at
// 520 and the left edge at 470. Anchors 0 and 1 with Size -40 and position 0 leave a margin of 20
// on both sides.
Rect RectTransform::placedIn(const Rect& area) const {
    const Vec2 lo = area.min + Anchor_Min * area.size;
    const Vec2 hi = area.min + Anchor_Max * area.size;
    const Vec2 size = (hi - lo) + Size;
    const Vec2 pivot = lo + (hi - lo) * Pivot + Anchored_Position;
    return Rect{pivot - size * Pivot, size};
}

Rect RectTransform::layout(glm::mat3* toScreen) const {
    // One walk up the tree for both, as each needs the parent's rectangle: widgets placed every frame
    // (the map markers) would otherwise walk it again at every level.
    if (gameObject().getComponent<Canvas>()) {
        // A Canvas fills the layer whatever its own anchors, size, scale or rotation say, and ends
        // the walk.
        const float k = layerScale(gameObject());
        if (toScreen) *toScreen = scaling(k);
        return layerArea(k);
    }
    glm::mat3 parent;
    const Rect r = placedIn(parentLayout(toScreen ? &parent : nullptr));
    if (toScreen) {
        const Vec2 pivot = r.min + r.size * Pivot;
        const float a = Rotation * kDegToRad;
        const float c = std::cos(a), s = std::sin(a);
        // Columns: T(pivot) * R * S * T(-pivot).
        glm::mat3 rs(c * Scale.x, s * Scale.x, 0, -s * Scale.y, c * Scale.y, 0, 0, 0, 1);
        // Chosen so that the pivot maps to itself: turned 90 degrees at scale 1, (10, 0) goes to
        // (0, 10), and the offset (10, -10) brings it back.
        const Vec2 offset = pivot - Vec2(rs[0][0] * pivot.x + rs[1][0] * pivot.y, rs[0][1] * pivot.x + rs[1][1] * pivot.y);
        rs[2][0] = offset.x;
        rs[2][1] = offset.y;
        *toScreen = parent * rs;
    }
    return r;
}

Rect RectTransform::rect() const { return layout(nullptr); }

glm::mat3 RectTransform::toScreen() const {
    glm::mat3 m;
    layout(&m);
    return m;
}

Vec2 RectTransform::fromScreen(const Vec2& screenPoint) const { return apply(glm::inverse(toScreen()), screenPoint); }

bool RectTransform::contains(const Vec2& screenPoint) const {
    glm::mat3 m;
    const Rect r = layout(&m);
    // Tested before the inverse, which does not exist when a Scale of 0 here or in a parent
    // flattens the widget.
    if (std::fabs(glm::determinant(m)) < 1e-12f) return false; // scaled to nothing
    return r.contains(apply(glm::inverse(m), screenPoint));
}

void RectTransform::screenCorners(Vec2 out[4]) const {
    glm::mat3 m;
    const Rect r = layout(&m);
    out[0] = apply(m, r.min);
    out[1] = apply(m, {r.max().x, r.min.y});
    out[2] = apply(m, r.max());
    out[3] = apply(m, {r.min.x, r.max().y});
}

Vec2 RectTransform::screenPivot() const {
    glm::mat3 m;
    const Rect r = layout(&m);
    return apply(m, r.min + r.size * Pivot);
}

void RectTransform::setScreenPosition(const Vec2& screenPoint) {
    glm::mat3 parent;
    Rect r;
    if (gameObject().getComponent<Canvas>()) {
        const float k = layerScale(gameObject());
        parent = scaling(k);
        r = layerArea(k);
    } else {
        r = placedIn(parentLayout(&parent));
    }
    // Anchored_Position is in the parent's frame, so this widget's own scale and turn stay out.
    // With a parent scale of 2, screen (300, 200) is local (150, 100); a pivot at (120, 100) then
    // moves by (30, 0).
    const Vec2 local = apply(glm::inverse(parent), screenPoint);
    Anchored_Position += local - (r.min + r.size * Pivot);
}

} // namespace platform
