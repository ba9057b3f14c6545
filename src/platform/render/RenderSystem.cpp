#include "platform/render/RenderSystem.h"

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/render/WindowService.h"

#include <atomic>
#include <cstring>

namespace platform {

namespace {
// Shared by every render system, so that no two view sets anywhere get the same number: a renderer's
// memo never reads as taken against views it was not tested against.
std::atomic<uint64_t> lastViewsId{0};
} // namespace

bool RenderSystem::View::operator==(const View& o) const {
    return cullingMask == o.cullingMask && std::memcmp(planes, o.planes, sizeof planes) == 0;
}

bool RenderSystem::seenByViews(Renderer& r) {
    Vec3 lo, hi;
    if (!r.worldBounds(lo, hi)) return false;
    const int layer = r.gameObject().layer();
    // The same box on the same layer against the same planes gives the same answer: most renderers of
    // a scene stand still while the cameras do too.
    Renderer::ViewMemo& m = r.viewMemo_;
    if (m.views == viewsId_ && m.layer == layer && m.lo == lo && m.hi == hi) return m.seen;
    bool seen = false;
    for (const View& v : views_)
        if (v.drawsLayer(layer) && boxInFrustum(v.planes, lo, hi)) {
            seen = true;
            break;
        }
    m = {viewsId_, lo, hi, layer, seen};
    return seen;
}

void RenderSystem::updateVisibility() {
    Camera::allCameras(scene_, cameras_);
    // Without a camera nothing can be seen; once every renderer has heard so, there is nothing to do.
    if (cameras_.empty() && visibleCount_ == 0) return;
    views_.clear();
    for (const Camera* c : cameras_) {
        if (c->pixelRect().width <= 0.0f || c->pixelRect().height <= 0.0f) continue;
        View v;
        c->frustumPlanes(v.planes);
        v.cullingMask = c->Culling_Mask;
        views_.push_back(v);
    }
    if (viewsId_ == 0 || views_ != lastViews_) {
        viewsId_ = ++lastViewsId;
        lastViews_ = views_;
    }

    // The renderers are listed again only when components came or went (removed ones read as null).
    if (renderersGeneration_ != scene_.componentGeneration()) {
        renderers_.clear();
        scene_.findObjectsOfType<Renderer>(renderers_, true);
        rendererRefs_.assign(renderers_.begin(), renderers_.end());
        renderersGeneration_ = scene_.componentGeneration();
    }
    int visible = 0;
    const HandleTable& handles = HandleTable::instance(); // what Ref::get asks, looked up once
    for (const auto& ref : rendererRefs_) {
        Renderer* r = ref.rawPointer();
        if (!r || !handles.valid(ref.handle()) || r->removalPending()) continue;
        const bool seen = r->isActiveAndEnabled() && seenByViews(*r);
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
