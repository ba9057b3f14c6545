/*
 * Keeps one process-wide screen record and two callback lists, which grow by appending and are run
 * front to back on the calling thread.
 */
#include "platform/core/WindowHooks.h"

#include <vector>

namespace platform {
namespace {
struct Hooks {
    ScreenInfo screen;
    std::vector<WindowEventListener> listeners;
    std::vector<OverlayDrawer> drawers;
};
Hooks& hooks() {
    // Built on first use, so registering from another file's static initializer finds the lists
    // ready.
    static Hooks h;
    return h;
}
} // namespace

ScreenInfo& screen() { return hooks().screen; }
void addWindowEventListener(WindowEventListener listener) { hooks().listeners.push_back(std::move(listener)); }
void dispatchWindowEvent(const void* sdlEvent) {
    for (auto& l : hooks().listeners) l(sdlEvent);
}
void addOverlayDrawer(OverlayDrawer drawer) { hooks().drawers.push_back(std::move(drawer)); }
void drawOverlays(Scene& scene) {
    for (auto& d : hooks().drawers) d(scene);
}

} // namespace platform
