#pragma once
// The drawing layer's view of one scene. After the late updates of every frame it runs the view tests
// that keep each renderer's visibility flag (with and without a window: headless runs test against the
// cameras at the default screen size, so game logic that waits for visibility behaves the same), then
// asks the window, when there is one, to draw the scene through its cameras. Headless, only the
// renderers that someone hears about are tested in the pass: see Renderer.

#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/core/SceneSystem.h"

#include <vector>

namespace platform {

class Camera;
class Component;
class Renderer;
class Scene;

class RenderSystem : public SceneSystem {
public:
    explicit RenderSystem(Scene& scene) : scene_(scene) {}

    void render() override;
    void componentAdded(Component& component) override;

    /// Renderers seen by at least one camera at the last view test (those set aside are tested now).
    int visibleCount();
    /// Runs the view tests now (render() does this every frame).
    void updateVisibility();
    /// The view test of one renderer against the cameras as the last pass saw them, its box as it is now.
    bool seenNow(Renderer& r);

private:
    struct View {
        Vec4 planes[6];
        int cullingMask;
        bool drawsLayer(int layer) const { return (static_cast<unsigned>(cullingMask) >> (layer & 31)) & 1u; }
        bool operator==(const View& o) const;
    };
    bool seenByViews(Renderer& r);
    void listRenderers(bool drawing);
    void keepFlag(Renderer& r);
    Scene& scene_;
    // Kept between frames so that the view tests allocate nothing once they have grown.
    std::vector<View> views_, lastViews_;
    uint64_t viewsId_ = 0; // names views_; see Renderer::ViewMemo
    // The renderers of the scene as of a component generation, each held by a reference so that the
    // calls of one renderer may remove or add others while the pass goes on: those the pass tests
    // (all of them while a window draws) and those set aside.
    std::vector<Ref<Renderer>> rendererRefs_, asideRefs_;
    uint64_t renderersGeneration_ = ~uint64_t{0};
    bool listedForDrawing_ = false;
    std::vector<Camera*> cameras_;
    std::vector<Renderer*> renderers_;
    int visibleCount_ = 0;
};

} // namespace platform
