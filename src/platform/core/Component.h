#pragma once
// The base of every component. The platform calls the virtual functions below at fixed moments of a
// frame; a component type overrides the ones it needs and declares its fields, message handlers,
// routines and named operations once in its TypeInfo (see TypeInfo.h).
//
// Order guarantees:
// - awake(): once, when the component exists and its object is active in the hierarchy. For objects
//   built from a file (scene or template), every object and component of that file exists and every
//   reference field is resolved before the first awake() of the file runs.
// - onEnable(): after awake(), and whenever the component or its object becomes enabled again.
// - start(): once, before the component's first update() or fixedUpdate(), when it is enabled.
// - fixedUpdate(): every physics step, before the step is simulated.
// - update(), then lateUpdate() after every component's update(): every frame.
// - onDisable() / onDestroy(): when disabled, and once when removed.

#include "platform/core/Handle.h"
#include "platform/core/Message.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"

#include <functional>
#include <string_view>

namespace platform {

class Collider;
class Engine;
class Scene;
class TypeInfoBase;
struct Collision;
struct Time;

using RoutineId = uint64_t;

class Component {
public:
    // Shells and effects come and go in every frame of a battle: their components' bytes are reused.
    PLATFORM_POOLED_STORAGE
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const { return owner_->transform(); }
    Scene& scene() const { return owner_->scene(); }
    Engine& engine() const;
    const Time& time() const;
    const TypeInfoBase& type() const { return *type_; }
    Handle handle() const { return handle_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enabled_ && owner_->activeInHierarchy(); }
    bool removalPending() const { return removalPending_; }

    /// Starts a routine owned by this component. The routine runs at once up to its first wait.
    RoutineId startRoutine(Routine routine);
    /// Starts this component's routine registered under `name`, with the argument. False (and an
    /// error in the log) when the type has no routine of that name.
    bool startRoutine(std::string_view name, const MessageArg& arg = {});
    void stopRoutine(RoutineId id);
    void stopAllRoutines();

    /// Calls the operation registered under `name` after `delay` seconds of game time.
    void invoke(std::string_view name, float delay);
    /// Calls `fn` after `delay` seconds of game time, unless this component is removed first.
    void invokeLater(float delay, std::function<void()> fn);
    void cancelInvoke();
    bool isInvoking() const;

    // Life-cycle calls; see the order guarantees above.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    // Physics calls, after the physics step. `collision.other` is the object that owns the other
    // body's rigid body, else the other collider's object.
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onCollisionStay(const Collision&) {}
    virtual void onCollisionExit(const Collision&) {}
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerStay(Collider&) {}
    virtual void onTriggerExit(Collider&) {}
    virtual void onJointBreak(float breakForce) { (void)breakForce; }

    // Drawing calls, from the per-renderer view tests.
    virtual void onBecameVisible() {}
    virtual void onBecameInvisible() {}

protected:
    // The per-frame calls (see the order above); a type overrides them where it likes. Only the scene
    // calls them. Each of these marks the component as having none of its own, and the scene's loop
    // leaves it out from then on; an override calls it when this component turns out to need the
    // call no more (until resumeLateUpdate() for the late one; the others for good).
    virtual void fixedUpdate() { noFixedUpdate_ = true; }
    virtual void update() { noUpdate_ = true; }
    virtual void lateUpdate() { noLateUpdate_ = true; }
    /// Puts a component that left the loop of lateUpdate() back in it, in its place in the scene's
    /// order, from the loop's next run on (for one that leaves while it has nothing to do, such as a
    /// track piece nobody sees: hundreds of them, each a cache miss a frame just to return).
    void resumeLateUpdate();

private:
    friend class GameObject;
    friend class Scene;

    GameObject* owner_ = nullptr;
    const TypeInfoBase* type_ = nullptr;
    Handle handle_;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false; // onEnable ran and onDisable has not
    bool removalPending_ = false;
    bool startPending_ = false;
    bool noFixedUpdate_ = false;
    bool noUpdate_ = false;
    bool noLateUpdate_ = false;
    size_t sceneIndex_ = 0; // position in the scene's component list
};

} // namespace platform

// Component descriptions and the template members of GameObject.
#include "platform/core/TypeInfo.h"
