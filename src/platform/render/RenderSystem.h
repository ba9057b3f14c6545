#pragma once
// The drawing layer's view of one scene. After the late updates of every frame it runs the view tests
// that keep each renderer's visibility flag (with and without a window: headless runs test against the
// cameras at the default screen size, so game logic that waits for visibility behaves the same), then
// asks the window, when there is one, to draw the scene through its cameras.

#include "platform/core/SceneSystem.h"

#include <vector>

namespace platform {

class Camera;
class Renderer;
class Scene;

class RenderSystem : public SceneSystem {
public:
    explicit RenderSystem(Scene& scene) : scene_(scene) {}

    void render() override;

    /// Renderers seen by at least one camera at the last view test.
    int visibleCount() const { return visibleCount_; }
    /// Runs the view tests now (render() does this every frame).
    void updateVisibility();

private:
    Scene& scene_;
    std::vector<Camera*> cameras_;
    std::vector<Renderer*> renderers_;
    int visibleCount_ = 0;
};

} // namespace platform
