#include "platform/render/Renderer.h"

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

void transformBounds(const Mat4& m, const Vec3& lo, const Vec3& hi, Vec3& outMin, Vec3& outMax) {
    // The box of the transformed box, from the centre and the absolute matrix times the half size.
    const Vec3 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
    const Vec3 c = Vec3(m * Vec4(centre, 1.0f));
    Vec3 e(0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) e[i] += std::abs(m[j][i]) * half[j];
    outMin = c - e;
    outMax = c + e;
}

} // namespace platform
