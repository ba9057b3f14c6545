#pragma once
// The meeting points of the window with the modules that use it, so that input, widgets and drawing
// need not know each other. Headless runs have no window: nothing is dispatched and the screen keeps
// its default size.

#include <functional>

namespace platform {

class Scene;

/// The size of the screen (the window's drawable area) in pixels.
struct ScreenInfo {
    float width = 1280.0f;
    float height = 720.0f;
    float dpiScale = 1.0f;
};
ScreenInfo& screen();

/// Receives every event the window reads, as an `const SDL_Event*` passed as void* so that SDL stays
/// out of headers. Listeners run in the order they were added.
using WindowEventListener = std::function<void(const void* sdlEvent)>;
void addWindowEventListener(WindowEventListener listener);
void dispatchWindowEvent(const void* sdlEvent);

/// Draws on top of the 3D view in each drawn frame, between the widget toolkit's frame begin and end
/// (Dear ImGui's NewFrame and Render), in the order they were added.
using OverlayDrawer = std::function<void(Scene& scene)>;
void addOverlayDrawer(OverlayDrawer drawer);
void drawOverlays(Scene& scene);

} // namespace platform
