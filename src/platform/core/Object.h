#pragma once
// Scene objects and their transforms. A scene owns its objects; everything else holds raw pointers
// for the length of a call, or a Ref<GameObject> to keep one.

#include "platform/core/BlockPool.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Component;
class GameObject;
class Scene;
class TypeInfoBase;

/// Told when an object's world pose was written by the game (not by the physics write-back), or when
/// the object moved in the hierarchy. Held by the physics layer on objects with bodies.
class PoseListener {
public:
    virtual void onPoseWritten(GameObject& object) = 0;
    virtual void onHierarchyChanged(GameObject& object) = 0;

protected:
    ~PoseListener() = default;
};

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return owner_; }

    const Vec3& localPosition() const { return localPosition_; }
    const Quat& localRotation() const { return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    Vec3 localEulerAngles() const { return toEuler(localRotation_); }
    void setLocalPosition(const Vec3& p);
    void setLocalRotation(const Quat& q);
    void setLocalScale(const Vec3& s);
    void setLocalEulerAngles(const Vec3& degrees) { setLocalRotation(fromEuler(degrees)); }
    void setLocalPose(const Vec3& p, const Quat& q);

    Vec3 position() const;
    Quat rotation() const;
    Vec3 eulerAngles() const { return toEuler(rotation()); }
    /// The world scale, ignoring any shear that rotated parents with non-uniform scale give.
    Vec3 lossyScale() const;
    void setPosition(const Vec3& p);
    void setRotation(const Quat& q);
    void setEulerAngles(const Vec3& degrees) { setRotation(fromEuler(degrees)); }
    void setPose(const Vec3& p, const Quat& q);
    /// Writes the world pose without telling the pose listeners: the physics write-back.
    void setPoseFromPhysics(const Vec3& p, const Quat& q);

    const Mat4& localToWorld() const;
    Mat4 worldToLocal() const;
    /// Grows whenever the world pose is worked out anew, so that what is derived from it can be kept
    /// until it changes.
    uint64_t worldVersion() const {
        updateWorld();
        return worldVersion_;
    }

    Vec3 forward() const { return rotation() * vec3::forward; }
    Vec3 right() const { return rotation() * vec3::right; }
    Vec3 up() const { return rotation() * vec3::up; }

    Vec3 transformPoint(const Vec3& local) const;
    Vec3 inverseTransformPoint(const Vec3& world) const;
    Vec3 transformDirection(const Vec3& local) const { return rotation() * local; }
    Vec3 inverseTransformDirection(const Vec3& world) const { return glm::inverse(rotation()) * world; }
    /// Like transformPoint without the position: scale and rotation.
    Vec3 transformVector(const Vec3& local) const;

    void translate(const Vec3& delta, bool inWorld = false);
    void rotate(const Vec3& eulerDegrees, bool inWorld = false);
    void rotateAround(const Vec3& point, const Vec3& axis, float degrees);
    void lookAt(const Vec3& target, const Vec3& worldUp = vec3::up);

    Transform* parent() const;
    /// Moves this object under `parent` (null: to the top level), at the end of its children. With
    /// keepWorldPose the world pose stays and the local pose is recomputed.
    void setParent(Transform* parent, bool keepWorldPose = true);
    Transform& root() const;
    int childCount() const;
    Transform* child(int index) const;
    int siblingIndex() const;
    void setSiblingIndex(int index);
    /// Finds a descendant by a path of names, "Child/Grandchild".
    Transform* find(std::string_view path) const;
    bool isChildOf(const Transform& ancestor) const;

private:
    friend class GameObject;
    friend class Scene;
    void markDirty(bool notify);
    // A write of the local pose: the local matrix is worked out anew at the next update.
    void localChanged(bool notify) {
        localDirty_ = true;
        markDirty(notify);
    }
    void updateWorld() const;

    GameObject& owner_;
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};

    mutable Mat4 local_{1.0f};
    mutable bool localDirty_ = true;
    mutable Mat4 world_{1.0f};
    mutable Vec3 worldPosition_{0, 0, 0};
    mutable Quat worldRotation_{1, 0, 0, 0};
    mutable bool rotationStale_ = false; // worldRotation_ is still to be worked out from the parent's
    mutable bool dirty_ = false;
    mutable uint64_t worldVersion_ = 0;
};

class GameObject {
public:
    PLATFORM_POOLED_STORAGE
    GameObject(Scene& scene, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    Scene& scene() const { return scene_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Handle handle() const { return handle_; }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag);
    bool compareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void setLayer(int layer);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    /// The path from the top level, "Tank/MainBody/Turret".
    std::string path() const;
    /// The topmost ancestor (this object when it has no parent).
    GameObject& topmost();
    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }

    // Components.
    const PooledVector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T> T* addComponent();
    Component* addComponent(const TypeInfoBase& type);
    /// Room for `count` components in all, for a maker that knows how many it will add.
    void reserveComponents(size_t count);
    template <class T> T* getComponent() const;
    template <class T> void getComponents(std::vector<T*>& out) const;
    /// Searches this object, then its descendants in tree order. Inactive objects only when asked.
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;
    template <class T> void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    /// Searches this object, then its ancestors from the parent up.
    template <class T> T* getComponentInParent(bool includeInactive = false) const;
    template <class T> void getComponentsInParent(std::vector<T*>& out, bool includeInactive = false) const;

    /// Whether removal of this object has been asked for (it still exists until the end of the frame).
    bool removalPending() const { return removalPending_; }

    PoseListener* poseListener() const { return poseListener_; }
    void setPoseListener(PoseListener* l) { poseListener_ = l; }

private:
    friend class Scene;
    friend class Transform;
    Component* attach(std::unique_ptr<Component> c, const TypeInfoBase& type);
    void updateActiveInHierarchy(bool parentActive);
    template <class T> static void collectInChildren(const GameObject& o, std::vector<T*>& out, bool inactive);
    template <class T> static T* findInChildren(const GameObject& o, bool inactive);

    Scene& scene_;
    Handle handle_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool removalPending_ = false;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    PooledVector<std::unique_ptr<Component>> components_;
    Transform transform_;
    PoseListener* poseListener_ = nullptr;
    size_t sceneIndex_ = 0; // position in the scene's object list
};

} // namespace platform

// The template members are defined in ObjectInl.h, which Component.h brings in.
