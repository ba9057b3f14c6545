/*
 * Passes a component's requests for enabling, routines and delayed calls on to its object's scene,
 * which carries them out. Names are first looked up in the component's type, and an unknown one is
 * logged and starts nothing. These calls reach the scene through owner_, so the component must
 * already belong to an object.
 */
#include "platform/core/Component.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/TypeInfo.h"

namespace platform {

Component::~Component() { HandleTable::instance().release(handle_); }

Engine& Component::engine() const { return scene().engine(); }
const Time& Component::time() const { return scene().engine().time(); }

void Component::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled) scene().enableComponent(*this);
    else scene().disableComponent(*this);
}

void Component::resumeLateUpdate() {
    // Clearing the flag below makes a repeated call return here, so the component is not queued
    // twice.
    if (!noLateUpdate_) return;
    noLateUpdate_ = false;
    scene().lateCalls_.back.emplace_back(this);
}

RoutineId Component::startRoutine(Routine routine) { return scene().startRoutine(*this, std::move(routine)); }

bool Component::startRoutine(std::string_view name, const MessageArg& arg) {
    const MemberInfo* r = type_->routine(name);
    if (!r) {
        log::error("'" + type_->name() + "' on '" + owner_->path() + "' has no routine '" + std::string(name) + "'.");
        return false;
    }
    Routine routine = r->invoker->make(*this, arg);
    if (!routine.valid()) {
        log::error("the routine '" + std::string(name) + "' of '" + type_->name() + "' cannot take that argument.");
        return false;
    }
    // The routine's id is dropped here, so the caller has none to give stopRoutine().
    startRoutine(std::move(routine));
    return true;
}

void Component::stopRoutine(RoutineId id) { scene().stopRoutine(id); }
void Component::stopAllRoutines() { scene().stopAllRoutines(*this); }

void Component::invoke(std::string_view name, float delay) {
    const MemberInfo* m = type_->method(name);
    if (!m) {
        log::error("'" + type_->name() + "' on '" + owner_->path() + "' has no operation '" + std::string(name) + "'.");
        return;
    }
    // The name is resolved now, not when the delay ends; the raw pointer needs the type's member
    // entry to outlive the pending call.
    const Invoker* invoker = m->invoker.get();
    scene().invokeLater(*this, delay, [this, invoker] { invoker->call(*this, {}); });
}

void Component::invokeLater(float delay, std::function<void()> fn) { scene().invokeLater(*this, delay, std::move(fn)); }
void Component::cancelInvoke() { scene().cancelInvokes(*this); }
bool Component::isInvoking() const { return scene().isInvoking(*this); }

} // namespace platform
