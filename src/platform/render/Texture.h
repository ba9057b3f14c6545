#pragma once
// Textures that widgets and other modules can show. Loading needs the window's drawing context: in
// headless runs every handle is invalid (and nothing is logged), so widget code runs unchanged there.

#include <cstdint>
#include <string_view>

namespace platform {

struct TextureHandle {
    uint32_t id = 0; // the drawing layer's texture name; 0: none
    int width = 0;
    int height = 0;
    bool valid() const { return id != 0; }
};

/// Loads a PNG by resource path in the content folder ("textures/camo_green.png"), once per path. A file
/// that cannot be read gives the magenta fallback texture and an error naming the path.
TextureHandle loadTexture(std::string_view resourcePath);

/// The texture as Dear ImGui's ImTextureID (a void* in the version we use), for ImDrawList::AddImage.
inline void* imTextureId(TextureHandle texture) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(texture.id));
}

} // namespace platform
