#include "platform/render/Renderer.h"

#include "platform/core/Scene.h"
#include "platform/render/RenderSystem.h"

#include <cmath>
#include <deque>
#include <vector>

namespace platform {

void Renderer::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    // A call may add or remove components of the object, so walk a snapshot that checks liveness.
    // The snapshots are kept from call to call (one per depth, for calls that change the visibility
    // of other renderers), so that the visibility pass allocates nothing once they have grown.
    thread_local std::deque<std::vector<Ref<Component>>> snapshots;
    thread_local size_t depth = 0;
    if (snapshots.size() <= depth) snapshots.emplace_back();
    std::vector<Ref<Component>>& targets = snapshots[depth];
    ++depth;
    targets.clear();
    for (const auto& c : gameObject().components()) targets.emplace_back(c.get());
    for (const auto& ref : targets)
        if (Component* c = ref.get()) {
            if (c->removalPending()) continue;
            if (visible) c->onBecameVisible();
            else c->onBecameInvisible();
        }
    targets.clear();
    --depth;
}

bool Renderer::testAside() const {
    RenderSystem* render = scene().system<RenderSystem>();
    return render && render->seenNow(const_cast<Renderer&>(*this));
}

void transformBounds(const Mat4& m, const Vec3& lo, const Vec3& hi, Vec3& outMin, Vec3& outMax) {
    // The box of the transformed box, from the centre and the absolute matrix times the half size.
    // Written out, as the visibility pass runs it for every moving renderer in every frame, with the
    // very operations of the matrix-vector product in their order, so that every bit stays the same.
    const Vec3 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
    const Vec3 c((m[0].x * centre.x + m[1].x * centre.y) + (m[2].x * centre.z + m[3].x),
                 (m[0].y * centre.x + m[1].y * centre.y) + (m[2].y * centre.z + m[3].y),
                 (m[0].z * centre.x + m[1].z * centre.y) + (m[2].z * centre.z + m[3].z));
    const Vec3 e(((0.0f + std::abs(m[0].x) * half.x) + std::abs(m[1].x) * half.y) + std::abs(m[2].x) * half.z,
                 ((0.0f + std::abs(m[0].y) * half.x) + std::abs(m[1].y) * half.y) + std::abs(m[2].y) * half.z,
                 ((0.0f + std::abs(m[0].z) * half.x) + std::abs(m[1].z) * half.y) + std::abs(m[2].z) * half.z);
    outMin = c - e;
    outMax = c + e;
}

} // namespace platform
