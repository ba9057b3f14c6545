#pragma once
// The base of everything that draws: it has world bounds, a visibility flag kept by the per-renderer
// view tests, and shadow switches. The scene's render system tests every enabled renderer against
// every enabled camera whose culling mask holds the renderer's layer, after the late updates of each
// frame (also in headless runs, where the screen keeps its default size), and calls
// onBecameVisible() / onBecameInvisible() on every component of the renderer's object when the flag
// changes. A disabled renderer counts as invisible.
//
// Headless, where nothing draws, the pass tests only the renderers whose object has a component that
// takes those calls; the others are set aside, and isVisible() tests one of them when asked.

#include "platform/core/Component.h"

namespace platform {

class Renderer : public Component {
public:
    bool Cast_Shadows = true;     ///< Draws into the directional light's shadow map.
    bool Receive_Shadows = true;  ///< Darkened by shadows of other renderers.

    /// Whether any camera saw the renderer at the last view test. For a renderer set aside (headless,
    /// no component of its object takes the visibility calls) the test is made now, against the
    /// cameras as the last pass saw them and the renderer's box as it is now.
    bool isVisible() const { return listing_ == Listing::Aside ? testAside() : visible_; }
    /// The world-space box around what this renderer draws. False when it draws nothing.
    virtual bool worldBounds(Vec3& boundsMin, Vec3& boundsMax) const = 0;

    /// Sets the flag and makes the calls when it changes; the render system's view test uses it.
    void setVisible(bool visible);

protected:
    template <class T> static void describeRenderer(TypeInfo<T>& t) {
        t.field("Cast_Shadows", static_cast<bool T::*>(&Renderer::Cast_Shadows), "Draws into the directional light's shadow map.");
        t.field("Receive_Shadows", static_cast<bool T::*>(&Renderer::Receive_Shadows), "Darkened by the shadows of other renderers.");
    }

private:
    friend class RenderSystem;
    bool testAside() const;
    bool visible_ = false;
    // How the render system's last listing took the renderer: not yet listed (never tested, so not
    // visible), kept (the pass keeps the flag) or set aside (the flag is not kept).
    enum class Listing : uint8_t { New, Kept, Aside };
    Listing listing_ = Listing::New;
    // The render system's last view test of this renderer: the box and layer it tested and the view
    // set (a number that changes whenever any camera's planes or mask do) it tested them against. A
    // renderer whose box, layer and views are all as they were keeps its result without a new test.
    struct ViewMemo {
        uint64_t views = 0; // 0: never tested
        Vec3 lo{0.0f}, hi{0.0f};
        int layer = 0;
        bool seen = false;
    };
    ViewMemo viewMemo_;
};

/// The box around local bounds lo..hi after the object's local-to-world matrix.
void transformBounds(const Mat4& m, const Vec3& lo, const Vec3& hi, Vec3& outMin, Vec3& outMax);

} // namespace platform
