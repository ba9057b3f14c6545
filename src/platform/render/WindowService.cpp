/*
 * Opens the window with its GL context, scene renderer and widget toolkit, and runs the drawing
 * part of a frame. create() fills an Impl step by step; on a failure part way, Impl's destructor
 * takes down what exists so far. In a frame, beginFrame() refreshes the size and resets drewScene,
 * drawScene() sets it, and endFrame() uses it to decide whether the buffer must be cleared before
 * the widgets go on top. A screenshot has to be read before the swap that ends the frame. The wish
 * to keep the screen awake lives outside the window, so it can be set before one exists.
 */
#include "platform/render/WindowService.h"

#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/WindowHooks.h"
#include "platform/render/GlRenderer.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <filesystem>
#include <stb_image_write.h>

#include <ctime>

namespace platform {

namespace {

// The widget texts' face (scripts/setup.sh installs it), at a few atlas sizes so that large titles and
// small labels both stay sharp; the toolkit's own small face when the system has none of ours.
void loadFonts() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const char* faces[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                           "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/TTF/DejaVuSans.ttf"};
    ImFontConfig config;
    config.OversampleH = 3;
    config.OversampleV = 2;
    for (const char* face : faces) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(face, ec)) continue;
        bool ok = true;
        // The 20 px size goes in first because ImGui takes the first font of the atlas as its
        // default. A face is accepted only if all six sizes load; otherwise the atlas is emptied
        // and the next face is tried.
        for (float size : {20.0f, 13.0f, 26.0f, 38.0f, 56.0f, 84.0f})
            ok = atlas->AddFontFromFileTTF(face, size, &config) && ok;
        if (ok) return;
        atlas->Clear();
    }
    log::warning("No DejaVu font is installed (package fonts-dejavu-core); the widgets use the toolkit's small face.");
    atlas->AddFontDefault();
}
bool& screenAwake() {
    static bool on = true;
    return on;
}

} // namespace

void keepScreenAwake(bool on) {
    screenAwake() = on;
    // Before video has started the wish is just stored; create() applies it once the window is up.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    if (on) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
}

struct WindowService::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<GlRenderer> renderer;
    ImGuiContext* imgui = nullptr;
    bool imguiSdl = false, imguiGl = false;
    bool fullscreen = false;
    bool drewScene = false;
    bool drawing = true;
    std::string screenshotPath;
    int width = 0, height = 0;

    // The order matters: the toolkit's backends and the renderer go while the GL context they work
    // with is still there, and the context goes before its window. The flags and null checks let a
    // half-built Impl be destroyed too.
    ~Impl() {
        if (imguiGl) ImGui_ImplOpenGL3_Shutdown();
        if (imguiSdl) ImGui_ImplSDL2_Shutdown();
        if (imgui) ImGui::DestroyContext(imgui);
        renderer.reset();
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // Without the window the screen is the headless default again.
        screen() = ScreenInfo{};
    }

    void updateScreen() {
        SDL_GL_GetDrawableSize(window, &width, &height);
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        ScreenInfo& s = screen();
        s.width = static_cast<float>(width);
        s.height = static_cast<float>(height);
        // A window 1280 wide with 2560 drawable pixels has a scale of 2; a window width of 0 falls
        // back to 1 and avoids the division.
        s.dpiScale = ww > 0 ? static_cast<float>(width) / static_cast<float>(ww) : 1.0f;
    }
};

WindowService::WindowService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WindowService::~WindowService() = default;

std::unique_ptr<WindowService> WindowService::create(Engine& engine, const WindowOptions& o, std::string* why) {
    auto fail = [&](std::string reason) -> std::unique_ptr<WindowService> {
        if (why) *why = std::move(reason);
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("SDL cannot start its video: ") + SDL_GetError());
    // Made only after video has started, since its destructor gives that start back with
    // SDL_QuitSubSystem().
    auto impl = std::make_unique<Impl>();

    // Desktop GL 3.3 core first; GLES 3 where only that exists. Both run the same shaders.
    bool gles = false;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    for (int attempt = 0; attempt < 2 && !impl->context; ++attempt) {
        gles = attempt == 1;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        // SDL applies the GL attributes when it creates a window, so the second attempt needs a
        // new window, not just a new context.
        if (impl->window) SDL_DestroyWindow(impl->window);
        impl->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                                        o.height, flags);
        if (!impl->window) return fail(std::string("SDL cannot open a window: ") + SDL_GetError());
        impl->context = SDL_GL_CreateContext(impl->window);
    }
    if (!impl->context) return fail(std::string("no OpenGL 3.3 or OpenGL ES 3 context: ") + SDL_GetError());
    SDL_GL_MakeCurrent(impl->window, impl->context);
    if (SDL_GL_SetSwapInterval(o.vsync ? 1 : 0) != 0 && o.vsync)
        log::info(std::string("vsync is not available: ") + SDL_GetError());
    impl->fullscreen = o.fullscreen;

    std::string glWhy;
    ContentLibrary* content = &engine.content();
    // Needs the context made current above, because the GL functions are looked up for it. The
    // path lambda holds a bare pointer, so the engine's content library must outlive its use.
    impl->renderer = GlRenderer::create(
        [](const char* name) { return SDL_GL_GetProcAddress(name); }, gles,
        [content](std::string_view path) { return content->resolve(path); }, &glWhy);
    if (!impl->renderer) return fail("the drawing layer cannot start: " + glWhy);

    IMGUI_CHECKVERSION();
    impl->imgui = ImGui::CreateContext();
    // Keeps ImGui from saving its window layout to an imgui.ini in the working directory.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    loadFonts();
    // Both results are stored before they are tested, so that the destructor shuts down the half
    // that did start.
    impl->imguiSdl = ImGui_ImplSDL2_InitForOpenGL(impl->window, impl->context);
    impl->imguiGl = ImGui_ImplOpenGL3_Init(gles ? "#version 300 es" : "#version 330 core");
    if (!impl->imguiSdl || !impl->imguiGl) return fail("the widget toolkit cannot start on this window");

    keepScreenAwake(screenAwake());
    impl->updateScreen();
    log::info("Window " + std::to_string(impl->width) + "x" + std::to_string(impl->height) + ", GL " +
              impl->renderer->version());
    return std::unique_ptr<WindowService>(new WindowService(std::move(impl)));
}

void WindowService::beginFrame(Engine& engine) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        ImGui_ImplSDL2_ProcessEvent(&e);
        dispatchWindowEvent(&e);
        if (e.type == SDL_QUIT) engine.quit();
        // The repeat test makes a held F11 switch once instead of flipping back and forth.
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && e.key.repeat == 0) setFullscreen(!impl_->fullscreen);
    }
    impl_->updateScreen();
    impl_->drewScene = false;
}

void WindowService::drawScene(Scene& scene) {
    if (!impl_->drawing) return;
    // The game thread's own time: the GL driver may rasterise on threads of its own.
    auto threadSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    const double start = threadSeconds();
    impl_->renderer->draw(scene, impl_->width, impl_->height);
    impl_->renderer->stats().drawCpuSeconds = threadSeconds() - start;
    impl_->drewScene = true;
}

void WindowService::endFrame(Engine& engine) {
    Impl& m = *impl_;
    // With drawing off nothing is swapped, and a requested screenshot stays pending until a frame
    // is drawn again.
    if (!m.drawing) return;
    RenderStats& stats = m.renderer->stats();
    if (!m.drewScene) {
        // Without a scene the widgets would land on whatever the buffer held, and the stats would
        // still be those of an earlier frame.
        m.renderer->clear(m.width, m.height);
        stats = {};
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    if (Scene* scene = engine.scene()) drawOverlays(*scene);
    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    ImGui_ImplOpenGL3_RenderDrawData(data);
    // Adds the widgets' commands to the scene's count: lists of 3 and 2 commands add 5.
    for (int i = 0; i < data->CmdListsCount; ++i) stats.drawCalls += data->CmdLists[i]->CmdBuffer.Size;

    if (!m.screenshotPath.empty()) {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        readPixels(rgba, w, h);
        // PNG rows run top down; GL's run bottom up. Screenshots are opaque.
        for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
        // A negative stride flips the picture: at 1280x720 a row is 5120 bytes, so writing starts
        // at byte 719 * 5120 and steps back a row at a time. The pointer is formed only when both
        // sizes are above 0.
        const int stride = w * 4;
        const bool ok = w > 0 && h > 0 &&
                        stbi_write_png(m.screenshotPath.c_str(), w, h, 4, rgba.data() + static_cast<size_t>(h - 1) * stride,
                                       -stride) != 0;
        if (ok) log::info("Screenshot written to '" + m.screenshotPath + "'.");
        else log::error("The screenshot cannot be written to '" + m.screenshotPath + "'.");
        // Cleared after a failure as well, so that an unwritable path is not tried again on the
        // next frame.
        m.screenshotPath.clear();
    }
    SDL_GL_SwapWindow(m.window);
}

void WindowService::setDrawing(bool on) { impl_->drawing = on; }

// Drawing that is switched off stays off here: then just the events are read.
void WindowService::present(Engine& engine) {
    beginFrame(engine);
    if (Scene* scene = engine.scene()) drawScene(*scene);
    endFrame(engine);
}

void WindowService::setTitle(const std::string& title) { SDL_SetWindowTitle(impl_->window, title.c_str()); }

void WindowService::sceneUnloading(Scene&) { impl_->renderer->forgetMeshes(); }

void WindowService::requestScreenshot(std::string path) { impl_->screenshotPath = std::move(path); }
bool WindowService::screenshotPending() const { return !impl_->screenshotPath.empty(); }

// The size is that of the last updateScreen(); an empty one returns false and leaves rgba as it
// was.
bool WindowService::readPixels(std::vector<uint8_t>& rgba, int& width, int& height) const {
    width = impl_->width;
    height = impl_->height;
    if (width <= 0 || height <= 0) return false;
    impl_->renderer->readPixels(rgba, width, height);
    return true;
}

void WindowService::setFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        log::warning(std::string("Fullscreen cannot be switched: ") + SDL_GetError());
        return;
    }
    // Changed only after SDL agrees, so that F11, which toggles this flag, stays in step with the
    // window.
    impl_->fullscreen = on;
    impl_->updateScreen();
}

bool WindowService::fullscreen() const { return impl_->fullscreen; }
std::string WindowService::glVersion() const { return impl_->renderer->version(); }
RenderStats WindowService::stats() const { return impl_->renderer->stats(); }

} // namespace platform
