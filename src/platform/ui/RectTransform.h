#pragma once
// The layout of a widget on the screen layer, in pixels with the origin at the bottom-left corner.
// The anchors are fractions of the parent widget's rectangle (the screen for a Canvas's children), so a
// widget anchored to an edge or a corner keeps its place when the screen is resized, and one whose
// anchors differ stretches with its parent.

#include "platform/core/Component.h"

#include <glm/mat3x3.hpp>

namespace platform {

/// An axis-aligned rectangle: min corner and size, pixels.
struct Rect {
    Vec2 min{0, 0};
    Vec2 size{0, 0};
    Vec2 max() const { return min + size; }
    Vec2 center() const { return min + size * 0.5f; }
    bool contains(const Vec2& p) const { return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y; }
};

class RectTransform : public Component {
public:
    Vec2 Anchor_Min{0.5f, 0.5f};      ///< Lower-left anchor as a fraction of the parent. [Limits: 0..1]
    Vec2 Anchor_Max{0.5f, 0.5f};      ///< Upper-right anchor as a fraction of the parent. [Limits: 0..1]
    Vec2 Pivot{0.5f, 0.5f};           ///< The point of the widget that is placed, scaled and turned about. [Limits: 0..1]
    Vec2 Anchored_Position{0, 0};     ///< The pivot's offset from the anchors' reference point. [Units: px]
    Vec2 Size{100, 100};              ///< Size, added to the anchors' span when they differ. [Units: px]
    Vec2 Scale{1, 1};
    float Rotation = 0.0f;            ///< Counter-clockwise turn about the pivot. [Units: degrees]

    static void describe(TypeInfo<RectTransform>& t);

    /// The rectangle in the parent's frame, before this widget's scale and rotation.
    Rect rect() const;
    /// From the rectangle's frame to screen pixels: the scales and rotations of this widget and its parents.
    glm::mat3 toScreen() const;
    /// Whether a screen point lies on the widget, its scale and rotation included.
    bool contains(const Vec2& screenPoint) const;
    /// A screen point in the rectangle's frame.
    Vec2 fromScreen(const Vec2& screenPoint) const;
    /// The four corners on the screen: lower-left, lower-right, upper-right, upper-left.
    void screenCorners(Vec2 out[4]) const;
    /// The pivot's position on the screen.
    Vec2 screenPivot() const;
    /// Moves the widget so that its pivot lands on a screen point (changes Anchored_Position).
    void setScreenPosition(const Vec2& screenPoint);

private:
    Rect layout(glm::mat3* toScreen) const;
    Rect parentLayout(glm::mat3* parentToScreen) const;
    Rect placedIn(const Rect& area) const;
};

/// Transforms a point by a 2D affine matrix.
inline Vec2 apply(const glm::mat3& m, const Vec2& p) {
    const glm::vec3 r = m * glm::vec3(p, 1.0f);
    return {r.x, r.y};
}

} // namespace platform
