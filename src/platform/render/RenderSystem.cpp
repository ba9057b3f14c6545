#include "platform/render/RenderSystem.h"

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Object.h"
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

bool RenderSystem::seenNow(Renderer& r) { return r.isActiveAndEnabled() && seenByViews(r); }

namespace {
bool takesVisibilityCalls(const GameObject& o) {
    for (const auto& c : o.components())
        if (c->type().takesVisibilityCalls()) return true;
    return false;
}
} // namespace

void RenderSystem::keepFlag(Renderer& r) {
    // The flag it would have had at the last pass: the views are still those of the last pass, and the
    // box is that of the last pass unless the renderer has moved since. A change from there is heard
    // at the next pass, as if the flag had been kept all along.
    if (!r.removalPending()) r.visible_ = seenNow(r);
    r.listing_ = Renderer::Listing::Kept;
}

void RenderSystem::componentAdded(Component& component) {
    // The renderers of a listener's object are kept from now on; their flags are taken at once, before
    // the object moves on.
    if (!component.type().takesVisibilityCalls()) return;
    for (const auto& c : component.gameObject().components())
        if (auto* r = dynamic_cast<Renderer*>(c.get()); r && r->listing_ == Renderer::Listing::Aside)
            keepFlag(*r);
}

void RenderSystem::listRenderers(bool drawing) {
    renderers_.clear();
    scene_.findObjectsOfType<Renderer>(renderers_, true);
    rendererRefs_.clear();
    asideRefs_.clear();
    for (Renderer* r : renderers_) {
        // While a window draws, it reads every flag. Headless, only the calls are heard, and only by
        // the components of the renderer's own object.
        if (!drawing && !takesVisibilityCalls(r->gameObject())) {
            r->listing_ = Renderer::Listing::Aside;
            asideRefs_.emplace_back(r);
            continue;
        }
        if (r->listing_ == Renderer::Listing::Aside) keepFlag(*r);
        r->listing_ = Renderer::Listing::Kept;
        rendererRefs_.emplace_back(r);
    }
    renderersGeneration_ = scene_.componentGeneration();
    listedForDrawing_ = drawing;
}

void RenderSystem::updateVisibility() {
    Camera::allCameras(scene_, cameras_);
    // Without a camera nothing can be seen; once every renderer has heard so, there is nothing to do.
    if (cameras_.empty() && views_.empty() && visibleCount_ == 0) return;
    // The renderers are listed again only when components came or went (removed ones read as null),
    // or a window began or stopped drawing.
    const bool drawing = scene_.engine().service<WindowService>() != nullptr;
    if (renderersGeneration_ != scene_.componentGeneration() || drawing != listedForDrawing_)
        listRenderers(drawing);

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

    int visible = 0;
    const HandleTable& handles = HandleTable::instance(); // what Ref::get asks, looked up once
    for (const auto& ref : rendererRefs_) {
        Renderer* r = ref.rawPointer();
        if (!r || !handles.valid(ref.handle()) || r->removalPending()) continue;
        const bool seen = seenNow(*r);
        visible += seen ? 1 : 0;
        r->setVisible(seen);
    }
    visibleCount_ = visible;
}

int RenderSystem::visibleCount() {
    int count = visibleCount_;
    for (const auto& ref : asideRefs_)
        if (Renderer* r = ref.get(); r && !r->removalPending() && seenNow(*r)) ++count;
    return count;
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
