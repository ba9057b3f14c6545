#pragma once
// The OpenGL side of the window: shaders, meshes, textures, the shadow map and the passes of a frame.
// Internal to the drawing layer; GL's headers stay in GlRenderer.cpp.

#include "platform/render/Texture.h"
#include "platform/render/WindowService.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Scene;

class GlRenderer {
public:
    using ProcLoader = void* (*)(const char*);
    using Resolver = std::function<std::optional<std::filesystem::path>(std::string_view)>;

    /// Loads the GL functions and builds the shaders. `gles` picks the GLSL ES 3.00 dialect.
    static std::unique_ptr<GlRenderer> create(ProcLoader loader, bool gles, Resolver resolver, std::string* why);
    virtual ~GlRenderer() = default;

    /// Draws the scene into the default framebuffer of `width` × `height` pixels.
    virtual void draw(Scene& scene, int width, int height) = 0;
    /// Clears the whole framebuffer (frames without a scene).
    virtual void clear(int width, int height) = 0;
    virtual void readPixels(std::vector<uint8_t>& rgba, int width, int height) const = 0;
    virtual TextureHandle texture(std::string_view resourcePath) = 0;
    /// Drops the meshes made for the scene that goes.
    virtual void forgetMeshes() = 0;
    virtual std::string version() const = 0;
    virtual RenderStats& stats() = 0;
};

/// The renderer of the open window, for loadTexture(); null without a window.
GlRenderer*& activeRenderer();

} // namespace platform
