#pragma once
// Runs the screen layer: at the start of each frame, after Input, it takes the pointer and the touches
// to the widgets (presses, drags, clicks, virtual controls); in drawn frames it draws every Canvas
// through Dear ImGui's draw lists. Works the same headless, where the pointer comes from a script.

#include "platform/core/Math.h"
#include "platform/core/SceneSystem.h"

#include <memory>
#include <vector>

namespace platform {

class Component;
class GameObject;
class Scene;

class UserInterface final : public EngineService {
public:
    explicit UserInterface(Engine& engine);
    ~UserInterface() override;

    /// The topmost widget object under a screen point that takes the pointer, or null.
    static GameObject* hitTest(Scene& scene, const Vec2& screenPoint);
    /// The control that a press at a screen point goes to (button, slider, virtual control), or null.
    static Component* pressTarget(Scene& scene, const Vec2& screenPoint);

    /// How a control looks this frame: under the pointer, held down, or chosen by keys or a controller.
    enum class Look { Normal, Hovered, Pressed, Selected };
    static Look lookOf(const Component& control);
    /// The control chosen by the keys or a controller, or null.
    Component* selected() const;
    /// Chooses a control for the keys or a controller (null clears the choice).
    void select(Component* control);

    void beginFrame(Engine& engine) override;
    void endFrame(Engine& engine) override;
    void sceneUnloading(Scene& scene) override;

    struct Impl;

private:
    void navigate(Engine& engine);

    std::unique_ptr<Impl> impl_;
};

/// Draws the widgets of a scene with Dear ImGui; called between its NewFrame and Render.
void drawWidgets(Scene& scene);

} // namespace platform
