/*
 * Keeps the tree of scene objects and works out their world poses only when someone reads them. A
 * pose write stores the local pose and, through localChanged, marks the object and those below it
 * dirty; a later read climbs through updateWorld to the nearest clean ancestor and rebuilds the
 * matrices on the way back down. World setters first convert to the parent's space, so the local
 * pose stays the one source of truth. The second half ties an object to its scene, which hears of
 * tag changes, of changes in the effective active state and of new components.
 */
#include "platform/core/Object.h"

#include "platform/core/Component.h"
#include "platform/core/PathWalk.h"
#include "platform/core/Scene.h"

#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>
#include <cassert>

namespace platform {

// ---- Transform ------------------------------------------------------------------------------------

void Transform::markDirty(bool notify) {
    // A dirty transform has only dirty ones below it (an update cleans the ancestors first), so the
    // physics write-back, which notifies no one, need not walk further down.
    if (!notify && dirty_) return;
    dirty_ = true;
    // A notifying write walks the whole subtree even where it is already dirty, since the
    // listeners below must hear of this write too.
    if (notify && owner_.poseListener_) owner_.poseListener_->onPoseWritten(owner_);
    for (GameObject* c : owner_.children_)
        c->transform_.markDirty(notify);
}

void Transform::updateWorld() const {
    if (!dirty_) return;
    // A parent that moved leaves the local matrix as it was.
    if (localDirty_) {
        local_ = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                 glm::scale(Mat4(1.0f), localScale_);
        localDirty_ = false;
    }
    const Mat4& local = local_;
    if (const GameObject* p = owner_.parent_) {
        const Transform& pt = p->transform_;
        // The parent comes first, and its own parent before it, since world_ is the parent's world
        // matrix times the local one.
        pt.updateWorld();
        world_ = pt.world_ * local;
        // Most updates are for drawing, which reads the matrix alone: the rotation waits until asked.
        rotationStale_ = true;
        worldPosition_ = Vec3(world_[3]);
    } else {
        world_ = local;
        worldRotation_ = localRotation_;
        rotationStale_ = false;
        worldPosition_ = localPosition_;
    }
    dirty_ = false;
    // Counts rebuilds, not writes: three setters in a row followed by one read raise it by one.
    ++worldVersion_;
}

void Transform::setLocalPosition(const Vec3& p) {
    localPosition_ = p;
    localChanged(true);
}

void Transform::setLocalRotation(const Quat& q) {
    localRotation_ = glm::normalize(q);
    localChanged(true);
}

void Transform::setLocalScale(const Vec3& s) {
    localScale_ = s;
    localChanged(true);
}

void Transform::setLocalPose(const Vec3& p, const Quat& q) {
    localPosition_ = p;
    localRotation_ = glm::normalize(q);
    localChanged(true);
}

Vec3 Transform::position() const {
    updateWorld();
    return worldPosition_;
}

Quat Transform::rotation() const {
    updateWorld();
    if (rotationStale_) {
        // Clean, so the parents are as they were at the update. (An object taken out of the tree on its
        // way out has none.)
        const GameObject* p = owner_.parent_;
        // Multiplied up from the parents' rotations rather than taken from the matrix, whose axes
        // may carry scale. Normalising keeps rounding errors from building up along the chain.
        worldRotation_ = p ? glm::normalize(p->transform_.rotation() * localRotation_) : localRotation_;
        rotationStale_ = false;
    }
    return worldRotation_;
}

Vec3 Transform::lossyScale() const {
    const Mat4& m = localToWorld();
    return {glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))};
}

const Mat4& Transform::localToWorld() const {
    updateWorld();
    return world_;
}

Mat4 Transform::worldToLocal() const {
    return glm::inverse(localToWorld());
}

// With a parent, the point goes through the full inverse matrix, scale included: under an
// unrotated parent at (10, 0, 0) with scale 2, world (14, 0, 0) is stored as (2, 0, 0).
void Transform::setPosition(const Vec3& p) {
    if (const GameObject* parent = owner_.parent_)
        localPosition_ = parent->transform_.inverseTransformPoint(p);
    else
        localPosition_ = p;
    localChanged(true);
}

// The world rotation is parent times local, so the local one is the parent's inverse times q.
void Transform::setRotation(const Quat& q) {
    if (const GameObject* parent = owner_.parent_)
        localRotation_ = glm::normalize(glm::inverse(parent->transform_.rotation()) * q);
    else
        localRotation_ = glm::normalize(q);
    localChanged(true);
}

void Transform::setPose(const Vec3& p, const Quat& q) {
    if (const GameObject* parent = owner_.parent_) {
        localPosition_ = parent->transform_.inverseTransformPoint(p);
        localRotation_ = glm::normalize(glm::inverse(parent->transform_.rotation()) * q);
    } else {
        localPosition_ = p;
        localRotation_ = glm::normalize(q);
    }
    localChanged(true);
}

void Transform::setPoseFromPhysics(const Vec3& p, const Quat& q) {
    if (const GameObject* parent = owner_.parent_) {
        // Every body is written back after every step: the cheaper inverse of an affine matrix, which
        // every world matrix is.
        localPosition_ = Vec3(glm::affineInverse(parent->transform_.localToWorld()) * Vec4(p, 1.0f));
        localRotation_ = glm::normalize(glm::inverse(parent->transform_.rotation()) * q);
    } else {
        localPosition_ = p;
        localRotation_ = glm::normalize(q);
    }
    // False, so that the physics layer is not told of a pose it has just written itself.
    localChanged(false);
}

Vec3 Transform::transformPoint(const Vec3& local) const {
    return Vec3(localToWorld() * Vec4(local, 1.0f));
}

Vec3 Transform::inverseTransformPoint(const Vec3& world) const {
    return Vec3(glm::inverse(localToWorld()) * Vec4(world, 1.0f));
}

Vec3 Transform::transformVector(const Vec3& local) const {
    return Vec3(localToWorld() * Vec4(local, 0.0f));
}

// A local delta is turned by the object's rotation but not scaled: with scale 2 and a yaw of 90,
// (0, 0, 1) moves a top-level object one unit along world +X.
void Transform::translate(const Vec3& delta, bool inWorld) {
    if (inWorld)
        setPosition(position() + delta);
    else
        setPosition(position() + transformDirection(delta));
}

void Transform::rotate(const Vec3& eulerDegrees, bool inWorld) {
    // Multiplying on the left turns about the world axes, on the right about the object's own.
    const Quat r = fromEuler(eulerDegrees);
    if (inWorld)
        setRotation(r * rotation());
    else
        setLocalRotation(localRotation_ * r);
}

void Transform::rotateAround(const Vec3& point, const Vec3& axis, float degrees) {
    const Quat r = angleAxis(degrees, axis);
    // The offset from the point is turned and added back, and the object turns by the same r, so
    // it keeps the same side towards the point.
    setPose(point + r * (position() - point), r * rotation());
}

void Transform::lookAt(const Vec3& target, const Vec3& worldUp) {
    const Vec3 d = target - position();
    if (glm::length(d) < 1e-9f) return;
    setRotation(lookRotation(d, worldUp));
}

Transform* Transform::parent() const {
    return owner_.parent_ ? &owner_.parent_->transform_ : nullptr;
}

void Transform::setParent(Transform* parent, bool keepWorldPose) {
    GameObject* newParent = parent ? &parent->owner_ : nullptr;
    if (newParent == owner_.parent_) return;
    // A parent below this object would make a cycle.
    for (GameObject* p = newParent; p; p = p->parent_)
        if (p == &owner_) return;
    // Read before the move: once the object hangs under the new parent, the same calls would
    // answer from that parent's pose.
    const Vec3 wp = position();
    const Quat wr = rotation();
    const Vec3 ws = lossyScale();
    Scene& scene = owner_.scene_;
    scene.detachFromParent(owner_);
    scene.addToParent(owner_, newParent);
    if (keepWorldPose) {
        if (newParent) {
            const Transform& pt = newParent->transform_;
            localPosition_ = pt.inverseTransformPoint(wp);
            localRotation_ = glm::normalize(glm::inverse(pt.rotation()) * wr);
            const Vec3 ps = pt.lossyScale();
            // Dividing undoes the new parent's scale: a world scale of 3 under a parent of 2 gives
            // 1.5. Where the parent's axis is 0 the division would give infinity or NaN, so the
            // world value is stored as it is.
            localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                           ps.z != 0 ? ws.z / ps.z : ws.z};
        } else {
            localPosition_ = wp;
            localRotation_ = wr;
            localScale_ = ws;
        }
    }
    // With the world pose kept there is no new pose to report; the listeners learn of the move
    // from onHierarchyChanged below.
    localChanged(!keepWorldPose);
    // Under an inactive parent the object becomes inactive, and leaving one may wake it; at the
    // top level only its own flag counts.
    owner_.updateActiveInHierarchy(newParent ? newParent->activeInHierarchy_ : true);
    // Let the physics layer regroup compounds below the moved object.
    std::vector<GameObject*> stack{&owner_};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (o->poseListener_) o->poseListener_->onHierarchyChanged(*o);
        for (GameObject* c : o->children_)
            stack.push_back(c);
    }
    if (newParent && newParent->poseListener_) newParent->poseListener_->onHierarchyChanged(*newParent);
}

Transform& Transform::root() const {
    return owner_.topmost().transform_;
}

int Transform::childCount() const {
    return static_cast<int>(owner_.children_.size());
}

Transform* Transform::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return &owner_.children_[static_cast<size_t>(index)]->transform_;
}

int Transform::siblingIndex() const {
    const auto& list = owner_.parent_ ? owner_.parent_->children_ : owner_.scene_.roots();
    const auto it = std::find(list.begin(), list.end(), &owner_);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void Transform::setSiblingIndex(int index) {
    auto& list = owner_.parent_ ? owner_.parent_->children_ : owner_.scene_.roots_;
    const auto it = std::find(list.begin(), list.end(), &owner_);
    if (it == list.end()) return;
    list.erase(it);
    // The index counts places with the object already taken out, so moving A to 1 in A, B, C gives
    // B, A, C, and an index of 9 puts it last.
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, &owner_);
    ++owner_.scene_.structureGeneration_;
}

Transform* Transform::find(std::string_view path) const {
    const GameObject* o = walkPath(
        static_cast<const GameObject*>(&owner_), path,
        [](const GameObject* n) -> const GameObject* { return n->parent_; },
        [](const GameObject* n, std::string_view name) -> const GameObject* {
            // Among children of the same name the first in sibling order wins, active or not.
            for (const GameObject* c : n->children_)
                if (c->name_ == name) return c;
            return nullptr;
        });
    return o ? const_cast<Transform*>(&o->transform_) : nullptr;
}

// The walk starts at the object itself, so a transform counts as a child of itself.
bool Transform::isChildOf(const Transform& ancestor) const {
    for (const GameObject* o = &owner_; o; o = o->parent_)
        if (o == &ancestor.owner_) return true;
    return false;
}

// ---- GameObject -----------------------------------------------------------------------------------

GameObject::GameObject(Scene& scene, std::string name)
    : scene_(scene), name_(std::move(name)), transform_(*this) {
    handle_ = HandleTable::instance().acquire(this);
}

GameObject::~GameObject() {
    HandleTable::instance().release(handle_);
}

void GameObject::setTag(std::string tag) {
    if (tag == tag_) return;
    scene_.tagChanged(*this, tag_, tag);
    tag_ = std::move(tag);
}

void GameObject::reserveComponents(size_t count) { components_.reserve(count); }

void GameObject::setLayer(int layer) {
    assert(layer >= 0 && layer < 32 && "layers are 0 to 31");
    // Keeps the layer in range where the assert is compiled out: 40 becomes 31.
    layer_ = std::clamp(layer, 0, 31);
}

void GameObject::setActive(bool active) {
    if (active == activeSelf_) return;
    activeSelf_ = active;
    updateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

void GameObject::updateActiveInHierarchy(bool parentActive) {
    const bool now = parentActive && activeSelf_;
    // The recursion stops where the effective state stays the same: when a parent wakes, nothing
    // changes below a child switched off by its own flag.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    ++scene_.structureGeneration_;
    if (now)
        scene_.activate(*this);
    else
        scene_.deactivate(*this);
    // A child may leave while it wakes (a tank moves itself to the top level): walk a copy, so that
    // the next child is not skipped, and pass over children that have left.
    const std::vector<GameObject*> children = children_;
    for (GameObject* child : children)
        if (std::find(children_.begin(), children_.end(), child) != children_.end())
            child->updateActiveInHierarchy(now);
}

std::string GameObject::path() const {
    if (!parent_) return name_;
    return parent_->path() + "/" + name_;
}

GameObject& GameObject::topmost() {
    GameObject* o = this;
    while (o->parent_)
        o = o->parent_;
    return *o;
}

Component* GameObject::addComponent(const TypeInfoBase& type) {
    std::unique_ptr<Component> c = type.create();
    if (!c) return nullptr;
    return attach(std::move(c), type);
}

Component* GameObject::attach(std::unique_ptr<Component> c, const TypeInfoBase& type) {
    Component* raw = c.get();
    // Owner, type and handle are filled in before the scene hears of the component. raw stays good
    // after the move below, which hands over ownership but leaves the component where it is in
    // memory.
    raw->owner_ = this;
    raw->type_ = &type;
    raw->handle_ = HandleTable::instance().acquire(raw);
    components_.push_back(std::move(c));
    scene_.componentAdded(*raw);
    return raw;
}

} // namespace platform
