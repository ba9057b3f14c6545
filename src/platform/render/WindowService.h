#pragma once
// The window of a windowed run: an SDL window with an OpenGL 3.3 core context (OpenGL ES 3 where that
// is all there is), the Dear ImGui context of the widget toolkit, the scene drawing and screenshots.
// Headless runs have none of it. SDL, GL and ImGui stay inside the .cpp files.
//
// Each frame: beginFrame() reads the window's events, hands each to platform::dispatchWindowEvent() and
// to ImGui, answers the window's close (engine.quit()), F11 (fullscreen) and resizes (platform::screen()).
// The scene's render system calls drawScene() after the late updates. endFrame() runs ImGui's frame
// around platform::drawOverlays(), writes a requested screenshot and presents.

#include "platform/core/SceneSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Engine;
class Scene;

struct WindowOptions {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool hidden = false; // tests and benchmarks draw without showing the window
    std::string title = "tanks";
};

struct RenderStats {
    int drawCalls = 0;   // draw calls of the last drawn frame, shadow pass and widgets included
    int triangles = 0;
    int cameras = 0;
    double drawCpuSeconds = 0.0; // the CPU time of the scene's drawing call (what the game's thread spends issuing it)
};

class WindowService : public EngineService {
public:
    /// Opens the window and its context. Null (and the reason in `why`) when no window or context can be had.
    static std::unique_ptr<WindowService> create(Engine& engine, const WindowOptions& options, std::string* why);
    ~WindowService() override;

    void beginFrame(Engine& engine) override;
    void endFrame(Engine& engine) override;
    void sceneUnloading(Scene& scene) override;

    /// Draws the scene through its enabled cameras in depth order (the render system calls it).
    void drawScene(Scene& scene);

    /// Writes the next presented frame to a PNG file (the error is logged when it cannot be written).
    void requestScreenshot(std::string path);
    bool screenshotPending() const;
    /// Reads the current back buffer as RGBA rows from the bottom row up.
    bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height) const;

    void setFullscreen(bool on);
    bool fullscreen() const;
    void setTitle(const std::string& title);

    // For replays. Frames run without drawing while drawing is off (a seek's fast-forward; the window's
    // events are still read). present() reads the window's events and shows the current scene again
    // without running a frame (a paused replay).
    void setDrawing(bool on);
    void present(Engine& engine);
    /// The GL version string of the context, for the log and reports.
    std::string glVersion() const;
    RenderStats stats() const;

    struct Impl;

private:
    explicit WindowService(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

/// Keeps the screen from dimming or locking while the game runs (on by default in windowed runs).
void keepScreenAwake(bool on);

} // namespace platform
