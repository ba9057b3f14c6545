#pragma once
// What a renderer's surface looks like: a colour, a main texture and texture offsets per named slot
// ("_MainTex" is the main texture's slot). Renderers may share one material, so that changing a skin
// once changes every part that wears it.

#include "platform/core/BlockPool.h"
#include "platform/core/Math.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class Material {
public:
    static constexpr std::string_view mainTextureSlot = "_MainTex";

    Color color;
    /// Resource path of the main texture in the content folder ("textures/ground_grass.png"); empty: none.
    std::string mainTexture;
    /// Repeats of the main texture across the mesh's texture coordinates.
    Vec2 mainTextureScale{1, 1};

    Vec2 textureOffset(std::string_view slot) const {
        for (const auto& [name, offset] : offsets_)
            if (name == slot) return offset;
        return {0, 0};
    }
    void setTextureOffset(std::string_view slot, const Vec2& offset) {
        for (auto& [name, value] : offsets_)
            if (name == slot) {
                value = offset;
                return;
            }
        offsets_.emplace_back(std::string(slot), offset);
    }
    Vec2 mainTextureOffset() const { return textureOffset(mainTextureSlot); }

private:
    PooledVector<std::pair<std::string, Vec2>> offsets_;
};

} // namespace platform
