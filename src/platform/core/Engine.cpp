/*
 * Runs the game as a sequence of frames around one current scene. Each frame advances the clocks,
 * lets the services begin, steps and updates the scene, lets the services end and only then
 * carries out a requested scene load. Load requests just record a name, an index or a background
 * read, and a later request replaces an earlier one. Every way of loading ends in newEmptyScene(),
 * which tells the services, destroys the old scene and equips the new one from the registered
 * factories. Those factories must be registered before the engine or scene that is to use them is
 * made.
 */
#include "platform/core/Engine.h"

#include "platform/content/ContentLibrary.h"
#include "platform/core/Log.h"
#include "platform/core/Routine.h"
#include "platform/core/Scene.h"
#include "platform/core/WorkerPool.h"
#include "platform/store/KeyValueStore.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <sstream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

namespace {

// A scene switch frees the old scene and the parsed file at once. The C library keeps such pages for
// later, and over hours of battles its free holes scatter so that each load takes fresh ones: resident
// memory steps up though the live data does not grow. Handing them back keeps a long run's footprint flat.
void returnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace


namespace {
struct SystemFactories {
    std::vector<std::pair<int, SceneSystemFactory>> list;
};
// Built on first call, so a registration made during another file's static initialisation finds
// the list, whichever file is initialised first.
SystemFactories& factories() {
    static SystemFactories f;
    return f;
}
std::vector<std::pair<int, EngineServiceFactory>>& serviceFactories() {
    static std::vector<std::pair<int, EngineServiceFactory>> list;
    return list;
}
RoutineClock& clock() {
    static RoutineClock c;
    return c;
}
} // namespace

bool registerSceneSystem(int order, SceneSystemFactory factory) {
    auto& list = factories().list;
    list.emplace_back(order, std::move(factory));
    // The stable sort keeps factories of equal order in the sequence in which they were
    // registered.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

bool registerEngineService(int order, EngineServiceFactory factory) {
    auto& list = serviceFactories();
    list.emplace_back(order, std::move(factory));
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

// Content and store exist before the service factories run, since each factory receives this
// engine and may ask for them.
Engine::Engine(EngineOptions options) : options_(std::move(options)), random_(options_.seed) {
#ifdef TANKS_DEFAULT_CONTENT_DIR
    if (options_.contentDir.empty()) options_.contentDir = TANKS_DEFAULT_CONTENT_DIR;
#endif
    content_ = std::make_unique<ContentLibrary>(options_.contentDir);
    store_ = KeyValueStore::openInMemory();
    RoutineClock::current() = &clock();
    // The clock is shared by the whole process, so it is reset here to keep an earlier engine's
    // times out of this run.
    clock() = {};
    for (auto& [order, make] : serviceFactories())
        if (auto service = make(*this)) addService(std::move(service), order);
}

WorkerPool& Engine::workers() {
    if (!workers_)
        workers_ = std::make_unique<WorkerPool>(options_.threads > 0 ? options_.threads : WorkerPool::defaultThreads());
    return *workers_;
}

struct Engine::AsyncLoad {
    // A null `parsed` means the read failed, and `error` then says why. The worker returns both by
    // value, so it shares no state with the waiting engine.
    struct Result {
        std::shared_ptr<const ParsedFile> parsed;
        ContentError error;
    };
    std::filesystem::path file;
    int buildIndex = -1;
    std::future<Result> result;

    // A zero timeout makes this a poll that does not block the frame.
    bool ready() const { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
};

// The order matters: the reader uses the content library, and the services must hear of the
// unloading while the scene still exists. The services outlive the scene, so its destruction can
// still reach them.
Engine::~Engine() {
    asyncLoad_.reset(); // waits for a worker that is still reading
    for (auto& s : services_)
        if (scene_) s->sceneUnloading(*scene_);
    scene_.reset();
    services_.clear();
}

// Zero is allowed and pauses game time: dt becomes 0, so no physics time builds up, while unscaled
// time runs on.
void Engine::setTimeScale(float scale) {
    if (!std::isfinite(scale) || scale < 0.0f) {
        log::warning("a time scale must be a finite value of 0 or more; it stays " + std::to_string(time_.timeScale));
        return;
    }
    time_.timeScale = scale;
}

// Unlike the time scale, zero is refused, because frame() subtracts this step repeatedly to use up
// the accumulated time.
void Engine::setFixedDeltaTime(float dt) {
    if (!std::isfinite(dt) || dt <= 0.0f) {
        log::warning("a physics step must be a finite time above 0; it stays " + std::to_string(time_.fixedDeltaTime));
        return;
    }
    time_.fixedDeltaTime = dt;
}

// A null store is ignored, so store() still has the previous one to dereference.
void Engine::setStore(std::unique_ptr<KeyValueStore> store) {
    if (store) store_ = std::move(store);
}

void Engine::addService(std::unique_ptr<EngineService> service, int order) {
    // Kept in order, after any service of the same order, so that the window polls before input reads.
    auto it = std::upper_bound(serviceOrders_.begin(), serviceOrders_.end(), order);
    // The position is taken before the insert, which invalidates the iterator. Both vectors must
    // stay parallel: with orders 100, 200, 300, a new 200 goes to position 2 in each, just before
    // 300.
    const auto at = it - serviceOrders_.begin();
    serviceOrders_.insert(it, order);
    services_.insert(services_.begin() + at, std::move(service));
}

Scene& Engine::newEmptyScene(std::string name) {
    if (scene_)
        for (auto& s : services_) s->sceneUnloading(*scene_);
    // The old scene is destroyed before the new one is constructed, so two never exist together.
    // References to the old scene or its objects end here.
    scene_.reset();
    scene_ = std::make_unique<Scene>(*this, std::move(name));
    for (auto& [order, make] : factories().list)
        if (auto system = make(*scene_)) scene_->addSystem(std::move(system));
    // Physics time left over from the old scene must not cause a step in the new one.
    fixedAccumulator_ = 0.0;
    return *scene_;
}

bool Engine::openScene(std::unique_ptr<Scene>, const std::filesystem::path& file, int buildIndex) {
    {
        ContentError error;
        auto parsed = content_->parseScene(file, error);
        if (!parsed) {
            log::error(error.message());
            return false;
        }
        openParsed(*parsed, file, buildIndex);
    }
    returnFreedMemory();
    return true;
}

void Engine::openParsed(const ParsedFile& parsed, const std::filesystem::path& file, int buildIndex) {
    std::string name = file.stem().string();
    // A scene from the build order takes its listed name, which may differ from the file's stem.
    if (buildIndex >= 0) name = content_->buildOrder()[static_cast<size_t>(buildIndex)].name;
    Scene& scene = newEmptyScene(name);
    // A scene opened by path can still receive a build index if its stem is known to the build
    // order.
    scene.setBuildIndex(buildIndex >= 0 ? buildIndex : content_->buildIndexOf(name));
    scene.setSourceFile(file.string());
    content_->buildScene(scene, parsed);
}

// Tries the build order first, then the text as a path to an existing file, then the content
// folder. The index stays negative for the last two.
bool Engine::findScene(std::string_view nameOrFile, std::filesystem::path& file, int& buildIndex) {
    buildIndex = content_->buildIndexOf(nameOrFile);
    if (buildIndex >= 0) return findScene(buildIndex, file);
    file = std::filesystem::path(nameOrFile);
    // With an error code, a path that cannot be examined counts as no file instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        std::string why;
        auto resolved = content_->resolve(nameOrFile, &why);
        if (!resolved) {
            log::error("There is no scene '" + std::string(nameOrFile) + "' in the build order or the content folder" +
                       (why.empty() ? std::string(".") : ": " + why));
            return false;
        }
        file = *resolved;
    }
    return true;
}

bool Engine::findScene(int buildIndex, std::filesystem::path& file) {
    const auto& order = content_->buildOrder();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(order.size())) {
        log::error("There is no scene at build index " + std::to_string(buildIndex) + ".");
        return false;
    }
    std::string why;
    auto resolved = content_->resolve(order[static_cast<size_t>(buildIndex)].file, &why);
    if (!resolved) {
        log::error("The scene '" + order[static_cast<size_t>(buildIndex)].name + "' of the build order cannot be found: " + why);
        return false;
    }
    file = *resolved;
    return true;
}

bool Engine::loadSceneNow(std::string_view nameOrFile) {
    std::filesystem::path file;
    int index = -1;
    if (!findScene(nameOrFile, file, index)) return false;
    return openScene(nullptr, file, index);
}

bool Engine::loadSceneNow(int buildIndex) {
    std::filesystem::path file;
    if (!findScene(buildIndex, file)) return false;
    return openScene(nullptr, file, buildIndex);
}

void Engine::loadSceneAsync(std::string_view nameOrFile) {
    std::filesystem::path file;
    int index = -1;
    // Dropping an earlier read waits for its worker to finish. Earlier requests are cancelled even
    // if the lookup below fails.
    asyncLoad_.reset();
    pendingScene_.clear();
    pendingIndex_ = -1;
    if (!findScene(nameOrFile, file, index)) return;
    auto load = std::make_unique<AsyncLoad>();
    load->file = file;
    load->buildIndex = index;
    // Parsing touches the file, the registry of component types (complete before main() runs) and the
    // content library's template cache (locked), so it may run off the main thread; building the
    // objects may not. The library outlives the worker: the engine waits for it before it goes.
    ContentLibrary* library = content_.get();
    // The async policy is needed: a deferred task would never report ready, and frame() would poll
    // it forever. The path is captured by value because the local one ends with this call.
    load->result = std::async(std::launch::async, [file, library] {
        AsyncLoad::Result r;
        r.parsed = library->parseScene(file, r.error);
        return r;
    });
    asyncLoad_ = std::move(load);
}

void Engine::loadSceneAsync(int buildIndex) {
    const auto& order = content_->buildOrder();
    if (buildIndex >= 0 && buildIndex < static_cast<int>(order.size())) {
        loadSceneAsync(order[static_cast<size_t>(buildIndex)].name);
        return;
    }
    asyncLoad_.reset();
    log::error("There is no scene at build index " + std::to_string(buildIndex) + ".");
}

float Engine::sceneLoadProgress() const {
    if (asyncLoad_) return asyncLoad_->ready() ? 0.9f : 0.0f;
    return sceneLoadPending() ? 0.0f : 1.0f;
}

// Goes through loadScene(), so the running scene is not destroyed beneath its caller. With neither
// an index nor a file, nothing happens.
void Engine::reloadScene() {
    if (!scene_) return;
    if (scene_->buildIndex() >= 0) loadScene(scene_->buildIndex());
    else if (!scene_->sourceFile().empty()) loadScene(scene_->sourceFile());
}

void Engine::loadScene(std::string_view nameOrFile) {
    asyncLoad_.reset();
    pendingScene_ = nameOrFile;
    pendingIndex_ = -1;
}

void Engine::loadScene(int buildIndex) {
    asyncLoad_.reset();
    pendingScene_.clear();
    pendingIndex_ = buildIndex;
}

void Engine::finishPendingLoad() {
    // A headless run repeats exactly, whatever the machine's speed: its background read ends with the
    // frame that asked for it (it still runs on the worker, so the current scene's frame went on).
    if (asyncLoad_ && options_.headless) asyncLoad_->result.wait();
    if (asyncLoad_ && asyncLoad_->ready()) {
        // Taken out of the member first, so that a load requested while the scene is being built
        // can reset asyncLoad_ without destroying the one in use here.
        const std::unique_ptr<AsyncLoad> load = std::move(asyncLoad_);
        AsyncLoad::Result r = load->result.get();
        if (r.parsed) openParsed(*r.parsed, load->file, load->buildIndex);
        else log::error(r.error.message());
        return;
    }
    if (pendingIndex_ >= 0) {
        const int index = pendingIndex_;
        // Cleared before loading, so a failed load is not retried every frame and a request made
        // during the load survives.
        pendingIndex_ = -1;
        loadSceneNow(index);
    } else if (!pendingScene_.empty()) {
        const std::string name = std::move(pendingScene_);
        // A moved-from string has unspecified contents, so it is emptied explicitly.
        pendingScene_.clear();
        loadSceneNow(name);
    }
}

void Engine::frame(double realSeconds) {
    if (!std::isfinite(realSeconds) || realSeconds < 0.0) realSeconds = 0.0;

    Time& t = time_;
    t.unscaledDeltaTime = static_cast<float>(realSeconds);
    t.unscaledTime += realSeconds;
    // The cap applies before the scale, and only to game time. With a maximum of 0.1 and a scale
    // of 0.5, a 2 second stall adds 0.05 to `time` but 2 to `unscaledTime`.
    const double capped = std::min(realSeconds, static_cast<double>(t.maximumDeltaTime));
    const double dt = capped * t.timeScale;
    t.deltaTime = static_cast<float>(dt);
    t.time += dt;
    ++t.frameCount;

    RoutineClock& c = clock();
    RoutineClock::current() = &c;
    c.gameTime = t.time;
    c.realTime = t.unscaledTime;
    c.frame = t.frameCount;

    // Services see this frame's clocks, so that timed input is applied in the frame that reaches it.
    for (auto& s : services_) s->beginFrame(*this);

    if (Scene* scene = scene_.get()) {
        scene->runStarts();
        // Whole steps are taken and the rest is carried over. With a step of 0.02, a dt of 0.05
        // gives two steps and leaves 0.01; the next 0.05 makes 0.06 and gives three.
        fixedAccumulator_ += dt;
        const double step = t.fixedDeltaTime;
        // A small tolerance, so that a frame time equal to the step is exactly one step.
        while (step > 0.0 && fixedAccumulator_ + 1e-9 >= step) {
            fixedAccumulator_ -= step;
            t.inFixedStep = true;
            // Code that reads deltaTime during a physics step gets the step length; the frame's
            // own value returns afterwards for the update.
            t.deltaTime = t.fixedDeltaTime;
            t.fixedTime += step;
            ++t.fixedStepCount;
            c.fixedStep = t.fixedStepCount;
            scene->runFixedStep(t.fixedDeltaTime);
            t.inFixedStep = false;
            t.deltaTime = static_cast<float>(dt);
        }
        scene->runUpdate();
        scene->runRoutines();
        scene->runLateUpdate();
        scene->runRender();
    }
    for (auto& s : services_) s->endFrame(*this);
    // The scene is fetched again because endFrame() receives the engine and may have replaced it.
    if (Scene* scene = scene_.get()) scene->runEndOfFrame();
    finishPendingLoad();
}

} // namespace platform
