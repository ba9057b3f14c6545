/*
 * Keeps a scene's objects and components, wakes and starts them, passes messages between them and
 * runs their calls phase by phase. New components are appended to one flat list, which the frame
 * phases walk by place, since the code they call may add or remove things meanwhile. The remove
 * functions only queue; runEndOfFrame destroys what is queued and then closes the holes left in
 * the list. Handles are checked again after calls that may have removed a component. Update calls
 * skip components that runStarts has not yet started.
 */
#include "platform/core/Scene.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "platform/core/TypeInfo.h"

#include <algorithm>
#include <iterator>

namespace platform {

Scene::Scene(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {
    routines_.reserve(64);
    deliveryScratch_.resize(8);
}

Scene::~Scene() {
    tearingDown_ = true;
    // Objects go first: their components may still call into the systems while they are removed.
    while (!roots_.empty()) destroyObject(*roots_.back());
    // An entry holds a bare coroutine handle, so clearing the list alone would not free the
    // frames. They are destroyed while the systems, which their locals may refer to, still exist.
    for (auto& r : routines_) destroyChain(r.handle);
    routines_.clear();
    delayedCalls_.clear();
    systems_.clear();
}

// ---- Objects --------------------------------------------------------------------------------------

GameObject& Scene::createObject(std::string name, GameObject* parent) {
    auto object = std::make_unique<GameObject>(*this, std::move(name));
    GameObject& o = *object;
    o.sceneIndex_ = objects_.size();
    objects_.push_back(std::move(object));
    addToParent(o, parent);
    o.activeInHierarchy_ = parent ? parent->activeInHierarchy_ : true;
    if (parent) o.transform_.markDirty(false);
    return o;
}

void Scene::detachFromParent(GameObject& object) {
    // Searched from the back: closing a scene removes the last root each time, and objects made late
    // (shells, effects) tend to go first, so that this stays short.
    auto& list = object.parent_ ? object.parent_->children_ : roots_;
    // base() of a reverse iterator points one past its element, hence the step before erasing.
    // Erasing, rather than swapping with the last, keeps siblings in the order that precedesInTree
    // relies on.
    const auto it = std::find(list.rbegin(), list.rend(), &object);
    if (it != list.rend()) list.erase(std::next(it).base());
    object.parent_ = nullptr;
    ++structureGeneration_;
}

void Scene::addToParent(GameObject& object, GameObject* parent) {
    ++structureGeneration_;
    object.parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(&object);
}

// A delay above 0 counts game time from now; otherwise the object is queued for the next
// runEndOfFrame, and only once, thanks to removalPending_. Entries hold a Ref, so an object that
// is gone before its turn is skipped.
void Scene::remove(GameObject& object, float delay) {
    if (delay > 0.0f) {
        delayedRemovals_.push_back({engine_.time().time + delay, Ref<GameObject>(&object), {}});
        return;
    }
    if (object.removalPending_) return;
    object.removalPending_ = true;
    removeObjects_.emplace_back(&object);
}

void Scene::remove(Component& component, float delay) {
    if (delay > 0.0f) {
        delayedRemovals_.push_back({engine_.time().time + delay, {}, Ref<Component>(&component)});
        return;
    }
    if (component.removalPending_) return;
    component.removalPending_ = true;
    removeComponents_.emplace_back(&component);
}

void Scene::removeImmediate(GameObject& object) { destroyObject(object); }
void Scene::removeImmediate(Component& component) { destroyComponent(component); }

// Works in passes over the tree: mark, onDisable, onDestroy, detach, delete. These passes delete
// nothing until both calls have gone through the whole tree. Each pass asks the Ref again, as a
// callback may have destroyed part of the tree itself.
void Scene::destroyObject(GameObject& object) {
    // Collect the tree first: the calls below may change it.
    if (destroyDepth_ >= static_cast<int>(destroyScratch_.size())) destroyScratch_.resize(destroyDepth_ + 1);
    std::vector<Ref<GameObject>>& tree = destroyScratch_[static_cast<size_t>(destroyDepth_++)];
    tree.clear();
    forEachObjectInTree(object, tree);
    for (auto& ref : tree)
        if (GameObject* o = ref.get()) o->removalPending_ = true;
    for (auto& ref : tree) {
        GameObject* o = ref.get();
        if (!o) continue;
        // Walked by index with the size read afresh, since onDisable may add components. The flag
        // is cleared before the call, so that disabling the component from inside it does not call
        // onDisable again.
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->enableCalled_) {
                c->enableCalled_ = false;
                c->onDisable();
            }
        }
    }
    for (auto& ref : tree) {
        GameObject* o = ref.get();
        if (!o) continue;
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->awoken_) {
                c->awoken_ = false;
                c->onDestroy();
            }
        }
    }
    if (GameObject* top = tree.front().get()) detachFromParent(*top);
    // Out of the tree, so out of the searches by tag, before any of it is deleted.
    for (auto& ref : tree)
        if (GameObject* o = ref.get()) forgetTag(*o);
    // Children before parents, so that no object outlives its parent.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        GameObject* o = it->get();
        if (!o) continue;
        for (auto& c : o->components_) {
            componentLeaving(*c);
            // The slot is emptied, not erased: the call lists hold places in components_, and one
            // of them may be in the middle of a run. runEndOfFrame closes the gaps.
            components_[c->sceneIndex_] = nullptr;
            leaveHole(c->sceneIndex_);
        }
        advanceGeneration();
        // The last object moves into the freed place and learns its new index. With five objects
        // and index 1, the one at 4 moves to 1 and four remain; objects_ therefore keeps no
        // lasting order.
        const size_t index = o->sceneIndex_;
        if (index + 1 != objects_.size()) {
            std::swap(objects_[index], objects_.back());
            objects_[index]->sceneIndex_ = index;
        }
        objects_.pop_back(); // deletes the object and its components
    }
    tree.clear();
    --destroyDepth_;
}

Scene::TypeList& Scene::typeList(std::type_index type, void* (*castTo)(Component*)) const {
    for (TypeList& l : typeLists_)
        if (l.type == type) return l;
    // The largest generation marks the new list as out of date, so componentAdded and
    // componentLeaving pass it by.
    return typeLists_.emplace_back(TypeList{type, castTo, ~uint64_t{0}, {}, {}});
}

void Scene::componentLeaving(Component& c) {
    // Lists that are up to date stay so; the component is most often one of the last made.
    for (TypeList& l : typeLists_) {
        if (l.generation != componentGeneration_ || !l.castTo(&c)) continue;
        const auto it = std::find(l.components.rbegin(), l.components.rend(), &c);
        if (it == l.components.rend()) continue;
        const auto at = std::prev(it.base()) - l.components.begin();
        l.components.erase(l.components.begin() + at);
        l.cast.erase(l.cast.begin() + at);
    }
    advanceGeneration();
    for (const auto& s : systems_) s->componentLeaving(c);
}

// Moves the counter on and carries the up-to-date lists with it, as the callers have already
// patched those. With the counter at 7, a list at 7 goes to 8 too, while one at 5 stays behind and
// so stays stale.
void Scene::advanceGeneration() {
    for (TypeList& l : typeLists_)
        if (l.generation == componentGeneration_) ++l.generation;
    ++componentGeneration_;
}

// ---- Tags -----------------------------------------------------------------------------------------

namespace {
constexpr std::string_view kUntagged = "Untagged";
}

Scene::TagList* Scene::tagList(std::string_view tag) {
    for (TagList& l : tagLists_)
        if (l.tag == tag) return &l;
    return nullptr;
}

const Scene::TagList* Scene::tagList(std::string_view tag) const {
    for (const TagList& l : tagLists_)
        if (l.tag == tag) return &l;
    return nullptr;
}

// Each tag's list is in the order the tag was given, not in tree order; the finders sort that out.
// Untagged objects get no list, so a search for them walks the whole scene. A list that runs empty
// is kept.
void Scene::tagChanged(GameObject& object, const std::string& from, const std::string& to) {
    if (from != kUntagged)
        if (TagList* l = tagList(from)) std::erase(l->objects, &object);
    if (to == kUntagged) return;
    TagList* l = tagList(to);
    if (!l) l = &tagLists_.emplace_back(TagList{to, {}});
    l->objects.push_back(&object);
}

void Scene::forgetTag(GameObject& object) {
    if (object.tag_ != kUntagged)
        if (TagList* l = tagList(object.tag_)) std::erase(l->objects, &object);
}

// Tells whether a depth-first walk, parents before children, meets a before b. Both are lifted to
// the same depth, then climb together until they share a parent, and the order of those siblings
// decides. For a = Body/Turret and b = Body/Hull/Gun the depths are 1 and 2, so y is lifted once
// to Hull, and Body's children tell whether Turret or Hull comes first. Under different roots the
// climb ends with both parents null and roots decides. An object compared with itself gives false.
bool Scene::precedesInTree(const GameObject& a, const GameObject& b, const std::vector<GameObject*>& roots) {
    auto depth = [](const GameObject* o) {
        int d = 0;
        for (; o->parent_; o = o->parent_) ++d;
        return d;
    };
    const int da = depth(&a), db = depth(&b);
    const GameObject* x = &a;
    const GameObject* y = &b;
    for (int d = da; d > db; --d) x = x->parent_;
    for (int d = db; d > da; --d) y = y->parent_;
    if (x == y) return da < db; // one holds the other, and a parent comes first
    while (x->parent_ != y->parent_) {
        x = x->parent_;
        y = y->parent_;
    }
    for (const GameObject* s : x->parent_ ? x->parent_->children_ : roots) {
        if (s == x) return true;
        if (s == y) return false;
    }
    return false;
}

// Parent before children: destroyObject takes the first entry as the top and deletes from the
// back.
void Scene::forEachObjectInTree(GameObject& root, std::vector<Ref<GameObject>>& out) {
    out.emplace_back(&root);
    for (GameObject* c : root.children_) forEachObjectInTree(*c, out);
}

void Scene::destroyComponent(Component& c) {
    // Copied now, because onDisable and onDestroy may remove this very component; after that c
    // must not be read, and only the handle can tell.
    const Handle h = c.handle_;
    if (c.enableCalled_) {
        c.enableCalled_ = false;
        c.onDisable();
    }
    if (!HandleTable::instance().valid(h)) return;
    if (c.awoken_) {
        c.awoken_ = false;
        c.onDestroy();
    }
    if (!HandleTable::instance().valid(h)) return;
    componentLeaving(c);
    components_[c.sceneIndex_] = nullptr;
    leaveHole(c.sceneIndex_);
    auto& list = c.owner_->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; });
    if (it != list.end()) list.erase(it);
}

// ---- Component life cycle -------------------------------------------------------------------------

void Scene::componentAdded(Component& c) {
    // Lists that are up to date take the new component at their end, where a search would put it.
    for (TypeList& l : typeLists_) {
        if (l.generation != componentGeneration_) continue;
        if (void* t = l.castTo(&c)) {
            l.components.push_back(&c);
            l.cast.push_back(t);
        }
    }
    advanceGeneration();
    c.sceneIndex_ = components_.size();
    components_.push_back(&c);
    for (const auto& s : systems_) s->componentAdded(c);
    // Inside a batch, waking waits for endBatch, so that components added together all exist
    // before the first awake.
    if (batchDepth_ > 0) batch_.emplace_back(&c);
    else wake(c);
}

// Runs awake, then onEnable, and queues start for runStarts. On an inactive object nothing
// happens; activate tries again later. The state is tested anew after awake, which may have
// disabled the component, switched its object off or already had it enabled, in which case
// onEnable must not run twice.
void Scene::wake(Component& c) {
    if (c.awoken_ || !c.owner_->activeInHierarchy_) return;
    const Handle h = c.handle_;
    c.awoken_ = true;
    c.awake();
    if (!HandleTable::instance().valid(h)) return;
    if (c.enabled_ && c.owner_->activeInHierarchy_ && !c.enableCalled_) {
        c.enableCalled_ = true;
        c.onEnable();
        if (!HandleTable::instance().valid(h)) return;
    }
    // Queued even if the object has been switched off meanwhile: runStarts then passes it over,
    // and enableComponent can queue it again.
    if (!c.started_ && !c.startPending_ && c.enabled_) {
        c.startPending_ = true;
        pendingStart_.emplace_back(&c);
    }
}

void Scene::activate(GameObject& object) {
    for (size_t i = 0; i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        if (batchDepth_ > 0 && !c.awoken_) continue; // the batch wakes it
        if (!c.awoken_) wake(c);
        else enableComponent(c);
    }
}

void Scene::deactivate(GameObject& object) {
    for (size_t i = 0; i < object.components_.size(); ++i) disableComponent(*object.components_[i]);
}

void Scene::enableComponent(Component& c) {
    if (!c.awoken_ || !c.enabled_ || !c.owner_->activeInHierarchy_ || c.enableCalled_) return;
    c.enableCalled_ = true;
    c.onEnable();
    if (!c.started_ && !c.startPending_ && c.enabled_) {
        c.startPending_ = true;
        pendingStart_.emplace_back(&c);
    }
}

void Scene::disableComponent(Component& c) {
    if (!c.enableCalled_) return;
    c.enableCalled_ = false;
    c.onDisable();
}

// Batches nest: only the endBatch that brings the depth back to 0 wakes the components, in the
// order they were added.
void Scene::beginBatch() { ++batchDepth_; }

void Scene::endBatch() {
    if (--batchDepth_ > 0) return;
    // Wakes may start another batch: it fills batch_ afresh while this one is worked through. The
    // emptied list is kept for its capacity.
    std::vector<Ref<Component>> batch;
    // batch takes the spare buffer from waking_, then trades it for the filled batch_, which is
    // left empty but with capacity. At the end the larger buffer goes back to waking_ as the next
    // spare.
    batch.swap(waking_);
    batch.swap(batch_);
    for (auto& ref : batch)
        if (Component* c = ref.get()) wake(*c);
    batch.clear();
    if (waking_.capacity() < batch.capacity()) waking_.swap(batch);
}

// ---- Finding --------------------------------------------------------------------------------------

GameObject* Scene::find(std::string_view nameOrPath) const {
    // A leading slash is optional. For "Tank/Turret/Gun" the active roots named Tank are tried in
    // turn, with "Turret/Gun" looked up below each, until one yields an active object. A name
    // without a slash may match at any depth.
    if (!nameOrPath.empty() && nameOrPath.front() == '/') nameOrPath.remove_prefix(1);
    const size_t slash = nameOrPath.find('/');
    if (slash != std::string_view::npos) {
        const std::string_view top = nameOrPath.substr(0, slash);
        for (GameObject* r : roots_) {
            if (r->name_ != top || !r->activeInHierarchy_) continue;
            if (Transform* t = r->transform_.find(nameOrPath.substr(slash + 1)))
                if (t->gameObject().activeInHierarchy_) return &t->gameObject();
        }
        return nullptr;
    }
    GameObject* found = nullptr;
    auto visit = [&](GameObject& o) {
        if (!found && o.activeInHierarchy_ && o.name_ == nameOrPath) found = &o;
    };
    forEachObject(visit);
    return found;
}

GameObject* Scene::findWithTag(std::string_view tag) const {
    GameObject* found = nullptr;
    if (tag == kUntagged) {
        auto visit = [&](GameObject& o) {
            if (!found && o.activeInHierarchy_ && o.tag_ == tag) found = &o;
        };
        forEachObject(visit);
        return found;
    }
    // Asked every frame by the panels and views that follow the game controller: the tag's own few
    // objects are looked at, not the whole scene.
    if (const TagList* l = tagList(tag))
        for (GameObject* o : l->objects)
            if (o->activeInHierarchy_ && (!found || precedesInTree(*o, *found, roots_))) found = o;
    return found;
}

void Scene::findAllWithTag(std::string_view tag, std::vector<GameObject*>& out) const {
    if (tag == kUntagged) {
        auto visit = [&](GameObject& o) {
            if (o.activeInHierarchy_ && o.tag_ == tag) out.push_back(&o);
        };
        forEachObject(visit);
        return;
    }
    const TagList* l = tagList(tag);
    if (!l) return;
    // Entries already in out stay untouched: with three of them first is 3, and the sort never
    // moves anything below that.
    const size_t first = out.size();
    for (GameObject* o : l->objects)
        if (o->activeInHierarchy_) out.push_back(o);
    // Into tree order; an insertion sort, as there are few.
    for (size_t i = first + 1; i < out.size(); ++i)
        for (size_t j = i; j > first && precedesInTree(*out[j], *out[j - 1], roots_); --j) std::swap(out[j], out[j - 1]);
}

// ---- Message bus ----------------------------------------------------------------------------------

namespace {
// An inactive object stops the descent, so nothing below it receives either. The handle is kept
// beside the pointer so that deliver can tell, without touching the component, whether an earlier
// handler has removed it.
void collect(GameObject& o, MessageId id, bool tree, std::vector<std::pair<Component*, Handle>>& out) {
    if (!o.activeInHierarchy()) return;
    for (const auto& c : o.components())
        if (c->type().handler(id)) out.emplace_back(c.get(), c->handle());
    if (!tree) return;
    for (GameObject* child : o.children()) collect(*child, id, true, out);
}
} // namespace

// The receivers are settled before the first handler runs, so components added by a handler do not
// get this message. Returns how many took the argument; a mismatch is logged and not counted.
int Scene::deliver(GameObject& target, MessageId id, const MessageArg& arg, bool tree) {
    if (deliveryDepth_ >= static_cast<int>(deliveryScratch_.size())) deliveryScratch_.resize(deliveryDepth_ + 1);
    auto& receivers = deliveryScratch_[deliveryDepth_];
    receivers.clear();
    collect(target, id, tree, receivers);
    // Raised so that a message sent by a handler fills the next scratch list: the outermost
    // delivery reads list 0, one sent from within it list 1.
    ++deliveryDepth_;
    int handled = 0;
    // The list is re-read by index: a handler may send (a deeper scratch list) but never touches this one.
    for (size_t i = 0; i < deliveryScratch_[deliveryDepth_ - 1].size(); ++i) {
        const auto [c, h] = deliveryScratch_[deliveryDepth_ - 1][i];
        if (!HandleTable::instance().valid(h)) continue;
        if (c->type().handler(id)->call(*c, arg)) ++handled;
        else
            log::error("the message '" + std::string(messageName(id)) + "' to '" + c->gameObject().path() +
                       "' carries an argument that '" + c->type().name() + "' cannot take.");
    }
    --deliveryDepth_;
    return handled;
}

int Scene::sendMessage(GameObject& target, MessageId id, const MessageArg& arg, bool requireReceiver) {
    const int n = deliver(target, id, arg, false);
    if (n == 0 && requireReceiver)
        log::error("The message '" + std::string(messageName(id)) + "' sent to '" + target.path() +
                   "' has no receiver.");
    return n;
}

int Scene::broadcastMessage(GameObject& root, MessageId id, const MessageArg& arg, bool requireReceiver) {
    const int n = deliver(root, id, arg, true);
    if (n == 0 && requireReceiver)
        log::error("The message '" + std::string(messageName(id)) + "' sent to '" + root.path() +
                   "' and below has no receiver.");
    return n;
}

// ---- Routines and delayed calls -------------------------------------------------------------------

void Scene::destroyChain(Routine::Handle top) {
    // The innermost routine first; each one's child is read before anything is destroyed.
    if (!top) return;
    destroyChain(top.promise().child);
    top.destroy();
}

// Takes over the coroutine and runs it to its first wait before returning; an empty routine gives
// 0. The entry is added first, so that stopAllRoutines called from the body finds it. The routine
// may already have ended when its id comes back.
RoutineId Scene::startRoutine(Component& owner, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return 0;
    const RoutineId id = nextRoutineId_++;
    routines_.push_back({id, h, Ref<Component>(&owner), &owner});
    resumeRoutine(routines_.size() - 1);
    return id;
}

// Resumes the innermost routine of a chain and goes on until it waits, ends or is stopped. Say A
// awaits B: A suspends with B as its child, and the loop starts B at once. When B ends after a
// later resume, it is destroyed and A runs on in the same call. routines_ is indexed afresh each
// time, as the body may start routines and so move the list.
void Scene::resumeRoutine(size_t index) {
    Routine::Handle top = routines_[index].handle;
    Routine::Handle leaf = top;
    while (leaf.promise().wait == WaitKind::Child && leaf.promise().child) leaf = leaf.promise().child;
    // While this is set, stopRoutine and stopAllRoutines only mark the entry: a coroutine must not
    // be destroyed while it is executing.
    routines_[index].running = true;
    leaf.resume();
    for (;;) {
        if (routines_[index].stop) break;
        if (leaf.done()) {
            if (leaf == top) break;
            Routine::Handle parent = leaf.promise().parent;
            parent.promise().child = {};
            parent.promise().wait = WaitKind::None;
            leaf.destroy();
            leaf = parent;
            leaf.resume();
            continue;
        }
        if (leaf.promise().wait == WaitKind::Child && leaf.promise().child) {
            // A newly awaited child starts at once.
            leaf = leaf.promise().child;
            leaf.resume();
            continue;
        }
        break;
    }
    RoutineEntry& e = routines_[index];
    e.running = false;
    // The entry itself stays, with an empty handle, as a loop over routines_ may be under way
    // further up; sweepRoutines erases it.
    if (e.stop || top.done()) {
        destroyChain(e.handle);
        e.handle = {};
    }
}

void Scene::stopRoutine(RoutineId id) {
    for (auto& r : routines_) {
        if (r.id != id || !r.handle) continue;
        if (r.running) r.stop = true;
        else {
            destroyChain(r.handle);
            r.handle = {};
        }
    }
}

void Scene::stopAllRoutines(const Component& owner) {
    for (auto& r : routines_) {
        if (r.ownerRaw != &owner || !r.handle) continue;
        if (r.running) r.stop = true;
        else {
            destroyChain(r.handle);
            r.handle = {};
        }
    }
}

size_t Scene::routineCount() const {
    return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(), [](const RoutineEntry& r) {
        return r.handle && r.owner.get() != nullptr;
    }));
}

// Ends routines whose owner is gone or whose object is inactive, then drops the empty entries.
// Erasing shifts the indices, so runRoutines calls this only after its loop.
void Scene::sweepRoutines() {
    for (auto& r : routines_) {
        if (!r.handle || r.running) continue;
        const Component* owner = r.owner.get();
        if (!owner || !owner->gameObject().activeInHierarchy()) {
            destroyChain(r.handle);
            r.handle = {};
        }
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const RoutineEntry& r) { return !r.handle && !r.running; }),
                    routines_.end());
}

// The frame number is stored too, so that a call with no delay still waits for a later frame.
void Scene::invokeLater(Component& owner, float delay, std::function<void()> fn) {
    const Time& t = engine_.time();
    delayedCalls_.push_back({t.time + delay, Ref<Component>(&owner), &owner, t.frameCount, std::move(fn)});
}

// Emptied rather than erased, as a delayed call may ask for this while runRoutines is walking the
// list.
void Scene::cancelInvokes(const Component& owner) {
    for (auto& d : delayedCalls_)
        if (d.ownerRaw == &owner) d.fn = nullptr;
}

bool Scene::isInvoking(const Component& owner) const {
    return std::any_of(delayedCalls_.begin(), delayedCalls_.end(),
                       [&](const DelayedCall& d) { return d.ownerRaw == &owner && d.fn && d.owner.get(); });
}

// ---- Frame phases ---------------------------------------------------------------------------------

void Scene::runStarts() {
    while (!pendingStart_.empty()) {
        std::vector<Ref<Component>> pending;
        pending.swap(pendingStart_);
        for (auto& ref : pending) {
            Component* c = ref.get();
            if (!c) continue;
            // Cleared before the checks, so that a component passed over here because it is
            // disabled can be queued again when it is enabled.
            c->startPending_ = false;
            if (c->started_ || !c->isActiveAndEnabled() || !c->awoken_) continue;
            c->started_ = true;
            c->start();
        }
        // Starts may have added components; their starts run in this pass too. The swapped list is
        // handed back so that the steady state allocates nothing.
        if (pendingStart_.empty()) {
            pending.clear();
            pendingStart_.swap(pending);
            break;
        }
    }
}

// The components that asked to come back join the list in their places of the scene's order (those
// past what the list has looked at join with the new ones anyway).
void Scene::takeBack(CallList& list) {
    backAt_.clear();
    for (const auto& ref : list.back)
        if (const Component* c = ref.get(); c && c->sceneIndex_ < list.seen && components_[c->sceneIndex_] == c)
            backAt_.push_back(static_cast<uint32_t>(c->sceneIndex_));
    list.back.clear();
    std::sort(backAt_.begin(), backAt_.end());
    backAt_.erase(std::unique(backAt_.begin(), backAt_.end()), backAt_.end());
    // Both are in order, each place once: those still listed stay once.
    merged_.clear();
    // With {2, 5, 9} listed and 9, 4, 4 coming back, backAt_ is {4, 9} and the union {2, 4, 5, 9}.
    std::set_union(list.at.begin(), list.at.end(), backAt_.begin(), backAt_.end(), std::back_inserter(merged_));
    list.at.swap(merged_);
}

// list.at holds places in components_, and list.seen is how far the list has looked. Removed
// components and those whose none flag is set drop out; those not started or not enabled stay
// listed but are not called.
template <class Call> void Scene::runCalls(CallList& list, bool Component::*none, Call call) {
    if (!list.back.empty()) takeBack(list);
    // Components made from here on wait for the next run, as a walk over components_ up to its
    // present size would leave them.
    const size_t n = components_.size();
    for (; list.seen < n; ++list.seen)
        if (components_[list.seen]) list.at.push_back(static_cast<uint32_t>(list.seen));
    size_t kept = 0;
    const size_t count = list.at.size();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t at = list.at[i];
        Component* c = components_[at];
        if (!c || c->*none) continue;
        // kept never passes i, so the list is compacted in place: {0, 1, 2, 3} with place 1 empty
        // ends as {0, 2, 3}. A flag raised during the call counts from the next run.
        list.at[kept++] = at;
        // Nothing is read from c after the call: the call may remove it.
        if (c->started_ && c->enableCalled_) call(*c);
    }
    list.at.resize(kept);
}

void Scene::runFixedStep(float dt) {
    runStarts();
    {
        profile::Scope timed(profile::FixedComponents);
        runCalls(fixedCalls_, &Component::noFixedUpdate_, [](Component& c) { c.fixedUpdate(); });
    }
    {
        profile::Scope timed(profile::FixedSystems);
        for (const auto& s : systems_) s->fixedStep(dt);
    }
    const int64_t step = engine_.time().fixedStepCount;
    // Fixed before the loop: routines started by a resumed one have already run to their first
    // wait and are looked at next time.
    const size_t rn = routines_.size();
    for (size_t i = 0; i < rn; ++i) {
        RoutineEntry& r = routines_[i];
        if (!r.handle || r.running) continue;
        const Component* owner = r.owner.get();
        if (!owner || !owner->gameObject().activeInHierarchy()) continue;
        // The innermost routine holds the real wait; those above it only wait for their child.
        Routine::Handle leaf = r.handle;
        while (leaf.promise().wait == WaitKind::Child && leaf.promise().child) leaf = leaf.promise().child;
        if (leaf.promise().wait == WaitKind::FixedStep && step > leaf.promise().afterTick) resumeRoutine(i);
    }
}

void Scene::runUpdate() {
    runStarts();
    profile::Scope timed(profile::Update);
    runCalls(updateCalls_, &Component::noUpdate_, [](Component& c) { c.update(); });
}

void Scene::runRoutines() {
    profile::Scope timed(profile::Routines);
    const Time& t = engine_.time();
    const size_t rn = routines_.size();
    for (size_t i = 0; i < rn; ++i) {
        RoutineEntry& r = routines_[i];
        if (!r.handle || r.running) continue;
        const Component* owner = r.owner.get();
        if (!owner || !owner->gameObject().activeInHierarchy()) continue;
        Routine::Handle leaf = r.handle;
        while (leaf.promise().wait == WaitKind::Child && leaf.promise().child) leaf = leaf.promise().child;
        const auto& p = leaf.promise();
        bool due = false;
        // Waits in seconds need both a later frame and the time reached: one of 0 seconds begun in
        // frame 5 ends in frame 6 at the earliest. Waits for a physics step are left to
        // runFixedStep.
        switch (p.wait) {
        case WaitKind::GameSeconds: due = t.frameCount > p.afterTick && t.time >= p.until; break;
        case WaitKind::RealSeconds: due = t.frameCount > p.afterTick && t.unscaledTime >= p.until; break;
        case WaitKind::Frame: due = t.frameCount > p.afterTick; break;
        default: break;
        }
        if (due) resumeRoutine(i);
    }
    sweepRoutines();

    const size_t dn = delayedCalls_.size();
    bool ran = false;
    for (size_t i = 0; i < dn; ++i) {
        DelayedCall& d = delayedCalls_[i];
        if (!d.fn || !d.owner.get()) {
            d.fn = nullptr;
            ran = true;
            continue;
        }
        if (t.frameCount > d.afterFrame && t.time >= d.at) {
            // Moved out first: the call may schedule another, which can move the list, so d is not
            // used afterwards. The entry is emptied as well, so that isInvoking no longer counts
            // the call that is running.
            auto fn = std::move(d.fn);
            d.fn = nullptr;
            ran = true;
            fn();
        }
    }
    if (ran)
        delayedCalls_.erase(std::remove_if(delayedCalls_.begin(), delayedCalls_.end(),
                                           [](const DelayedCall& d) { return !d.fn; }),
                            delayedCalls_.end());
}

// No starts run here, so a component made during update is passed over until a runStarts has
// reached it.
void Scene::runLateUpdate() {
    profile::Scope timed(profile::LateUpdate);
    runCalls(lateCalls_, &Component::noLateUpdate_, [](Component& c) { c.lateUpdate(); });
}

void Scene::runRender() {
    profile::Scope timed(profile::Render);
    for (const auto& s : systems_) s->render();
}

// Hands the removals that are due to the ordinary queues, which runEndOfFrame empties right after.
// An object removed at time 10 with a delay of 2 stays until the first end of frame at time 12 or
// later.
void Scene::processDelayedRemovals() {
    if (delayedRemovals_.empty()) return;
    const double now = engine_.time().time;
    for (auto& d : delayedRemovals_) {
        if (d.at > now) continue;
        if (GameObject* o = d.object.get()) remove(*o);
        if (Component* c = d.component.get()) remove(*c);
        d.object.reset();
        d.component.reset();
        d.at = -1.0;
    }
    delayedRemovals_.erase(std::remove_if(delayedRemovals_.begin(), delayedRemovals_.end(),
                                          [](const DelayedRemoval& d) { return d.at < 0.0; }),
                           delayedRemovals_.end());
}

void Scene::runEndOfFrame() {
    processDelayedRemovals();
    // Removals may ask for more removals; go on until none is left.
    // The lists change places with kept ones, so that their capacity stays.
    while (!removeComponents_.empty() || !removeObjects_.empty()) {
        // Swapped before the walk, so that callbacks can queue more without touching the list
        // being read; the outer loop picks those up.
        removingComponents_.swap(removeComponents_);
        for (auto& ref : removingComponents_)
            if (Component* c = ref.get()) destroyComponent(*c);
        removingComponents_.clear();
        removingObjects_.swap(removeObjects_);
        for (auto& ref : removingObjects_)
            if (GameObject* o = ref.get()) destroyObject(*o);
        removingObjects_.clear();
    }
    // Closes the gaps in components_ and keeps the order. With A, hole, C, hole, E and first = 1,
    // C moves to 1, E to 2 and the size becomes 3; a call list holding {0, 2, 4} turns into {0, 1,
    // 2}. This must not happen while runCalls walks a list, as the places would shift under it.
    if (firstHole_ != SIZE_MAX) {
        CallList* lists[] = {&fixedCalls_, &updateCalls_, &lateCalls_};
        const size_t size = components_.size();
        const size_t first = firstHole_;
        // Places before the first hole keep their components; the lists' marks there stay as they are.
        size_t seen[3] = {lists[0]->seen, lists[1]->seen, lists[2]->seen};
        movedTo_.assign(size - first, UINT32_MAX); // by old place minus `first`
        size_t w = first;
        for (size_t r = first; r < size; ++r) {
            // A list that has looked at the places below r goes on from w: with seen = 3 in that
            // example, C has been looked at and E has not, so seen becomes 2.
            for (int k = 0; k < 3; ++k)
                if (lists[k]->seen == r) seen[k] = w;
            if (!components_[r]) continue;
            movedTo_[r - first] = static_cast<uint32_t>(w);
            components_[r]->sceneIndex_ = w;
            components_[w++] = components_[r];
        }
        components_.resize(w);
        firstHole_ = SIZE_MAX;
        // The loops' lists follow their components to their new places and lose the removed ones.
        for (int k = 0; k < 3; ++k) {
            CallList& list = *lists[k];
            size_t kept = 0;
            for (const uint32_t at : list.at) {
                if (at < first) list.at[kept++] = at;
                else if (movedTo_[at - first] != UINT32_MAX) list.at[kept++] = movedTo_[at - first];
            }
            list.at.resize(kept);
            // A list that had looked at everything never meets its seen in the loop above, as r
            // stops before size; it gets the new size.
            list.seen = list.seen >= size ? w : seen[k];
        }
    }
    // Last, so that the systems find the scene without the components removed this frame.
    for (const auto& s : systems_) s->endOfFrame();
}

} // namespace platform
