#include "platform/render/RenderSystem.h"

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/render/WindowService.h"

namespace platform {

void RenderSystem::updateVisibility() {
    Camera::allCameras(scene_, cameras_);
    // Without a camera nothing can be seen; once every renderer has heard so, there is nothing to do.
    if (cameras_.empty() && visibleCount_ == 0) return;
    std::vector<View>& views = views_;
    views.clear();
    for (const Camera* c : cameras_) {
        if (c->pixelRect().width <= 0.0f || c->pixelRect().height <= 0.0f) continue;
        View v;
        c->frustumPlanes(v.planes);
        v.camera = c;
        views.push_back(v);
    }

    renderers_.clear();
    scene_.findObjectsOfType<Renderer>(renderers_, true);
    // The calls below may remove or add renderers, so each one is held by a reference while it is tested.
    std::vector<Ref<Renderer>>& refs = rendererRefs_;
    refs.assign(renderers_.begin(), renderers_.end());
    int visible = 0;
    for (const auto& ref : refs) {
        Renderer* r = ref.get();
        if (!r || r->removalPending()) continue;
        bool seen = false;
        Vec3 lo, hi;
        if (r->isActiveAndEnabled() && r->worldBounds(lo, hi)) {
            const int layer = r->gameObject().layer();
            for (const View& v : views)
                if (v.camera->drawsLayer(layer) && boxInFrustum(v.planes, lo, hi)) {
                    seen = true;
                    break;
                }
        }
        visible += seen ? 1 : 0;
        r->setVisible(seen);
    }
    visibleCount_ = visible;
}

void RenderSystem::render() {
    updateVisibility();
    if (auto* window = scene_.engine().service<WindowService>()) window->drawScene(scene_);
}

namespace {
[[maybe_unused]] const bool registered =
    registerSceneSystem(900, [](Scene& scene) { return std::make_unique<RenderSystem>(scene); });
}

} // namespace platform
