#pragma once
// A per-scene service that the frame loop calls at fixed moments: the physics world, the navigation
// mesh, the renderer's view of the scene. Systems are made for every scene from factories that the
// platform's modules register, so the core knows none of them.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class Component;
class Engine;
class Scene;

class SceneSystem {
public:
    virtual ~SceneSystem() = default;

    /// The key of this system's section under "settings" in scene files ("physics", "navigation").
    virtual std::string_view settingsKey() const { return {}; }
    /// Takes this system's settings section as JSON text. Returns an error text (naming the field) or
    /// an empty string.
    virtual std::string configure(std::string_view json) {
        (void)json;
        return {};
    }
    /// After a scene file has been built and every awake() has run.
    virtual void sceneLoaded() {}
    /// A component has just joined an object of the scene; its awake() has not run yet.
    virtual void componentAdded(Component& component) { (void)component; }
    /// A component is leaving its object (removed, or its object is); its onDisable() and onDestroy()
    /// have run, and it is still in its object's list.
    virtual void componentLeaving(Component& component) { (void)component; }
    /// Inside a physics step, after every fixedUpdate(): simulate and make the step's calls.
    virtual void fixedStep(float dt) { (void)dt; }
    /// After the late updates: visibility tests and drawing.
    virtual void render() {}
    /// At the end of the frame, after the removals.
    virtual void endOfFrame() {}
};

using SceneSystemFactory = std::function<std::unique_ptr<SceneSystem>(Scene&)>;

/// Registers a factory for every scene made from now on. Lower `order` values run first in each phase.
bool registerSceneSystem(int order, SceneSystemFactory factory);

/// A service of the whole run: input, window, sound device. Called around each frame.
class EngineService {
public:
    virtual ~EngineService() = default;
    /// Before the frame's calls: read input, poll the window.
    virtual void beginFrame(Engine& engine) { (void)engine; }
    /// After the frame's drawing: present, update the sound listener.
    virtual void endFrame(Engine& engine) { (void)engine; }
    /// When a scene is about to be replaced or torn down.
    virtual void sceneUnloading(Scene& scene) { (void)scene; }
};

using EngineServiceFactory = std::function<std::unique_ptr<EngineService>(Engine&)>;

/// Registers a factory that every Engine calls when it is made (input, widgets, sound), so tests and the
/// executable get the same services. Lower `order` values are made, and called each frame, first;
/// services added later with Engine::addService come after them all.
bool registerEngineService(int order, EngineServiceFactory factory);

} // namespace platform
