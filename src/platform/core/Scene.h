#pragma once
// A scene: its objects, the removal queue, the routines and delayed calls, the message bus and the
// per-scene systems. The Engine drives it through one frame at a time.

#include "platform/core/Component.h"
#include "platform/core/Message.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneSystem.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace platform {

class Engine;

class Scene {
public:
    Scene(Engine& engine, std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Engine& engine() const { return engine_; }
    const std::string& name() const { return name_; }
    /// The build index of the scene, or -1 when it was opened from a file outside the build order.
    int buildIndex() const { return buildIndex_; }
    void setBuildIndex(int index) { buildIndex_ = index; }
    /// The file the scene was built from; empty for scenes made in code.
    const std::string& sourceFile() const { return sourceFile_; }
    void setSourceFile(std::string file) { sourceFile_ = std::move(file); }

    // Objects.
    GameObject& createObject(std::string name, GameObject* parent = nullptr);
    const std::vector<GameObject*>& roots() const { return roots_; }
    size_t objectCount() const { return objects_.size(); }
    template <class F> void forEachObject(F&& f) const {
        for (GameObject* r : roots_) forEachInTree(*r, f);
    }

    /// Removes an object with everything below it at the end of this frame, or `delay` game seconds
    /// from now. Code after the request still runs; the object answers messages until it goes.
    void remove(GameObject& object, float delay = 0.0f);
    void remove(Component& component, float delay = 0.0f);
    /// Removes at once.
    void removeImmediate(GameObject& object);
    void removeImmediate(Component& component);

    // Finding. The name or path searches active objects, as a path from the top level when it has a
    // '/', else anywhere in tree order.
    GameObject* find(std::string_view nameOrPath) const;
    /// The first active object with the tag in tree order; `findAllWithTag` gives all of them in tree order.
    GameObject* findWithTag(std::string_view tag) const;
    void findAllWithTag(std::string_view tag, std::vector<GameObject*>& out) const;
    template <class T> T* findObjectOfType(bool includeInactive = false) const;
    template <class T> void findObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const;

    // The message bus. Delivery reaches every component (disabled ones too) of active objects.
    /// To every component of `target` that handles the message. Returns the number of handlers run.
    int sendMessage(GameObject& target, MessageId id, const MessageArg& arg = {}, bool requireReceiver = false);
    int sendMessage(GameObject& target, std::string_view name, const MessageArg& arg = {},
                    bool requireReceiver = false) {
        return sendMessage(target, messageId(name), arg, requireReceiver);
    }
    /// To `root` and every object below it.
    int broadcastMessage(GameObject& root, MessageId id, const MessageArg& arg = {}, bool requireReceiver = false);
    int broadcastMessage(GameObject& root, std::string_view name, const MessageArg& arg = {},
                         bool requireReceiver = false) {
        return broadcastMessage(root, messageId(name), arg, requireReceiver);
    }

    // Routines and delayed calls.
    RoutineId startRoutine(Component& owner, Routine routine);
    void stopRoutine(RoutineId id);
    void stopAllRoutines(const Component& owner);
    size_t routineCount() const;
    void invokeLater(Component& owner, float delay, std::function<void()> fn);
    void cancelInvokes(const Component& owner);
    bool isInvoking(const Component& owner) const;

    /// Components added between begin and end of a batch are woken together at the end, after the
    /// whole batch exists (the loader builds files this way). Batches nest.
    void beginBatch();
    void endBatch();

    // Systems.
    template <class S> S* system() const {
        for (const auto& s : systems_)
            if (auto* p = dynamic_cast<S*>(s.get())) return p;
        return nullptr;
    }
    const std::vector<std::unique_ptr<SceneSystem>>& systems() const { return systems_; }
    void addSystem(std::unique_ptr<SceneSystem> system) { systems_.push_back(std::move(system)); }

    // Frame phases, called by the Engine in this order.
    void runStarts();
    void runFixedStep(float dt);
    void runUpdate();
    void runRoutines();
    void runLateUpdate();
    void runRender();
    void runEndOfFrame();

    /// Every component of the scene in creation order; removed ones are null until the frame ends.
    const std::vector<Component*>& allComponents() const { return components_; }
    /// Grows whenever a component joins or leaves an object, for those who keep facts about them.
    uint64_t componentGeneration() const { return componentGeneration_; }
    /// Grows whenever an object is made or removed, moves in the tree, or is shown or hidden. With the
    /// component generation, it tells one who keeps what a search below an object found when to search again.
    uint64_t structureGeneration() const { return structureGeneration_; }

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;

    template <class F> static void forEachInTree(GameObject& o, F& f) {
        f(o);
        for (size_t i = 0; i < o.children_.size(); ++i) forEachInTree(*o.children_[i], f);
    }

    void componentAdded(Component& c);
    void componentLeaving(Component& c);
    void advanceGeneration();
    void tagChanged(GameObject& object, const std::string& from, const std::string& to);
    void forgetTag(GameObject& object);
    static bool precedesInTree(const GameObject& a, const GameObject& b, const std::vector<GameObject*>& roots);
    void wake(Component& c);
    void activate(GameObject& object);   // object became active in the hierarchy
    void deactivate(GameObject& object); // object became inactive in the hierarchy
    void enableComponent(Component& c);
    void disableComponent(Component& c);
    void destroyObject(GameObject& object);
    static void forEachObjectInTree(GameObject& root, std::vector<Ref<GameObject>>& out);
    void destroyComponent(Component& c);
    void detachFromParent(GameObject& object);
    void addToParent(GameObject& object, GameObject* parent);
    void processDelayedRemovals();
    void resumeRoutine(size_t index);
    void sweepRoutines();
    static void destroyChain(Routine::Handle top);
    int deliver(GameObject& target, MessageId id, const MessageArg& arg, bool tree);

    struct RoutineEntry {
        RoutineId id;
        Routine::Handle handle;
        Ref<Component> owner;
        const Component* ownerRaw;
        bool running = false;
        bool stop = false;
    };
    struct DelayedCall {
        double at;
        Ref<Component> owner;
        const Component* ownerRaw;
        int64_t afterFrame;
        std::function<void()> fn;
    };
    struct DelayedRemoval {
        double at;
        Ref<GameObject> object;
        Ref<Component> component;
    };

    Engine& engine_;
    std::string name_;
    int buildIndex_ = -1;
    std::string sourceFile_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    std::vector<Component*> components_;
    // The lowest place emptied since the last end of frame (none: SIZE_MAX). Nothing before it moves
    // when the list closes up, so those components are not touched: at 40 tanks a shell gone sent the
    // close-up through every component of the scene, a cache miss each.
    size_t firstHole_ = SIZE_MAX;
    void leaveHole(size_t at) { firstHole_ = std::min(firstHole_, at); }
    // The places in components_ that one per-frame loop visits, in order: every component but those
    // whose type was found to have no such call. New components join at the loop's next run.
    struct CallList {
        std::vector<uint32_t> at;
        size_t seen = 0; // how much of components_ has been looked at
        std::vector<Ref<Component>> back; // left the loop and asked to come back, at its next run
    };
    CallList fixedCalls_, updateCalls_, lateCalls_;
    std::vector<uint32_t> movedTo_; // scratch of the end of a frame: each old place's new one
    std::vector<uint32_t> backAt_, merged_; // scratch of a loop's run: the places coming back, the new list
    void takeBack(CallList& list);
    template <class Call> void runCalls(CallList& list, bool Component::*none, Call call);
    uint64_t componentGeneration_ = 0;
    uint64_t structureGeneration_ = 0;
    // The components of each type asked for by findObjectsOfType, as of a component generation.
    // A list that is up to date is kept so as components come and go, so that a shell made or removed
    // does not send every pass that asks into a search of all components.
    struct TypeList {
        std::type_index type;
        void* (*castTo)(Component*); // the component as the type asked for, or null
        uint64_t generation = ~uint64_t{0};
        std::vector<Component*> components;
        std::vector<void*> cast; // each component as the type asked for
    };
    mutable std::vector<TypeList> typeLists_;
    TypeList& typeList(std::type_index type, void* (*castTo)(Component*)) const;
    // The objects of each tag but "Untagged", in no order: a search by tag looks at these alone.
    struct TagList {
        std::string tag;
        std::vector<GameObject*> objects;
    };
    std::vector<TagList> tagLists_;
    TagList* tagList(std::string_view tag);
    const TagList* tagList(std::string_view tag) const;
    std::vector<Ref<Component>> pendingStart_;
    std::vector<Ref<GameObject>> removeObjects_;
    std::vector<Ref<Component>> removeComponents_;
    // Kept from frame to frame so that removals allocate nothing once they have grown: the lists being
    // worked through at the end of a frame, and the trees being taken down (one per depth, as a
    // removal may remove at once from inside its callbacks).
    std::vector<Ref<GameObject>> removingObjects_;
    std::vector<Ref<Component>> removingComponents_;
    std::deque<std::vector<Ref<GameObject>>> destroyScratch_;
    int destroyDepth_ = 0;
    std::vector<DelayedRemoval> delayedRemovals_;
    std::vector<RoutineEntry> routines_;
    std::vector<DelayedCall> delayedCalls_;
    std::vector<Ref<Component>> batch_;
    std::vector<Ref<Component>> waking_; // the batch being woken, kept for its capacity
    int batchDepth_ = 0;
    RoutineId nextRoutineId_ = 1;
    std::vector<std::vector<std::pair<Component*, Handle>>> deliveryScratch_;
    int deliveryDepth_ = 0;
    std::vector<std::unique_ptr<SceneSystem>> systems_;
    bool tearingDown_ = false;
};

template <class T> T* Scene::findObjectOfType(bool includeInactive) const {
    for (Component* c : components_)
        if (c && (includeInactive || c->isActiveAndEnabled()))
            if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
}

template <class T> void Scene::findObjectsOfType(std::vector<T*>& out, bool includeInactive) const {
    // Which components are of the type is worked out again only when components came or went: the
    // passes that ask every frame (the visibility pass among them) would otherwise test every
    // component of the scene each time.
    TypeList& list = typeList(std::type_index(typeid(T)), [](Component* c) -> void* { return dynamic_cast<T*>(c); });
    if (list.generation != componentGeneration_) {
        list.components.clear();
        list.cast.clear();
        for (Component* c : components_)
            if (auto* t = c ? dynamic_cast<T*>(c) : nullptr) {
                list.components.push_back(c);
                list.cast.push_back(t);
            }
        list.generation = componentGeneration_;
    }
    for (size_t i = 0; i < list.components.size(); ++i)
        if (includeInactive || list.components[i]->isActiveAndEnabled()) out.push_back(static_cast<T*>(list.cast[i]));
}

} // namespace platform
