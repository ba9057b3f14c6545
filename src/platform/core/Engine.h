#pragma once
// The run: clocks, randomness, the current scene and scene loading, the run-wide services (input,
// window, sound, store) and the frame loop.

#include "platform/core/Random.h"
#include "platform/core/SceneSystem.h"
#include "platform/core/Time.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace platform {

class ContentLibrary;
class WorkerPool;
struct ParsedFile;
class KeyValueStore;
class Scene;

struct EngineOptions {
    std::filesystem::path contentDir; // empty: the build's content folder
    bool headless = true;
    uint64_t seed = 1;
    /// Threads for the work that the physics step can share out (0: as many as suit this machine).
    /// Results do not depend on it.
    int threads = 0;
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const EngineOptions& options() const { return options_; }
    bool headless() const { return options_.headless; }

    Time& time() { return time_; }
    const Time& time() const { return time_; }
    void setTimeScale(float scale);
    void setFixedDeltaTime(float dt);
    Random& random() { return random_; }
    /// The threads that share out the physics step's islands; made on first use.
    WorkerPool& workers();

    ContentLibrary& content() { return *content_; }
    /// The persistent store; an in-memory one until setStore() gives the real one.
    KeyValueStore& store() { return *store_; }
    void setStore(std::unique_ptr<KeyValueStore> store);

    // Scenes.
    Scene* scene() const { return scene_.get(); }
    /// Replaces the current scene at once with a scene file or build-order name. False (with the
    /// reason in the log) when it cannot be opened; the current scene then stays.
    bool loadSceneNow(std::string_view nameOrFile);
    bool loadSceneNow(int buildIndex);
    /// Replaces the current scene at the end of this frame.
    void loadScene(std::string_view nameOrFile);
    void loadScene(int buildIndex);
    /// Loads the current scene again at the end of this frame: by its build index, else from its file.
    void reloadScene();
    /// An empty scene, for tests and tools.
    Scene& newEmptyScene(std::string name = "Empty");
    /// Reads a scene file on a worker thread while the current scene runs on; the objects are built on
    /// this thread at the end of the frame in which the reading finishes (headless: the frame that asked,
    /// so that headless runs repeat exactly). A scene that cannot be opened
    /// is logged and the current one stays. A later load request replaces this one.
    void loadSceneAsync(std::string_view nameOrFile);
    void loadSceneAsync(int buildIndex);
    /// Progress 0..1 of the pending load: 0 while the file is read, 0.9 once it is read and waits for the
    /// end of the frame, 1 when nothing is pending (the load is done).
    float sceneLoadProgress() const;
    bool sceneLoadPending() const { return !pendingScene_.empty() || pendingIndex_ >= 0 || asyncLoad_ != nullptr; }

    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    /// Runs one frame of `realSeconds` of real time.
    void frame(double realSeconds);

    // Run-wide services.
    template <class S> S* service() const {
        for (const auto& s : services_)
            if (auto* p = dynamic_cast<S*>(s.get())) return p;
        return nullptr;
    }
    /// Adds a run-wide service. Services are called in `order` (lower first) at each frame's begin and
    /// end; the registered ones are input 100, widgets 200, sound 300.
    void addService(std::unique_ptr<EngineService> service, int order = 1000);

private:
    bool openScene(std::unique_ptr<Scene> scene, const std::filesystem::path& file, int buildIndex);
    void openParsed(const ParsedFile& parsed, const std::filesystem::path& file, int buildIndex);
    /// The scene file and build index of a name or file; false (logged) when there is none.
    bool findScene(std::string_view nameOrFile, std::filesystem::path& file, int& buildIndex);
    bool findScene(int buildIndex, std::filesystem::path& file);
    void finishPendingLoad();

    EngineOptions options_;
    Time time_;
    Random random_;
    std::unique_ptr<ContentLibrary> content_;
    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<WorkerPool> workers_;
    std::unique_ptr<Scene> scene_;
    std::vector<std::unique_ptr<EngineService>> services_;
    std::vector<int> serviceOrders_;
    std::string pendingScene_;
    int pendingIndex_ = -1;
    struct AsyncLoad;
    std::unique_ptr<AsyncLoad> asyncLoad_;
    bool quitRequested_ = false;
    double fixedAccumulator_ = 0.0;
};

} // namespace platform
