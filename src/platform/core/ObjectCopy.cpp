/*
 * Copies an object and everything below it by walking the tree from the top: copyObject opens a
 * batch on the scene, and copyTree makes one object, then its components, then calls itself for
 * each child with the new object as parent. Components are copied through their type descriptions,
 * field by field, in copyField. What no field describes keeps the value that the freshly made
 * component gave it.
 */
#include "platform/core/ObjectCopy.h"

#include "platform/core/Component.h"
#include "platform/core/Scene.h"

#include <string>
#include <vector>

namespace platform {

namespace {

// The accessor hands out an untyped pointer, so T must be the field's exact type; the switch in
// copyField is what pairs the two.
template <class T> void copyAs(const FieldInfo& f, Component& from, Component& to) {
    *static_cast<T*>(f.access->get(to)) = *static_cast<const T*>(f.access->get(from));
}

void copyField(const FieldInfo& f, Component& from, Component& to) {
    switch (f.kind) {
    case FieldKind::Bool: copyAs<bool>(f, from, to); break;
    case FieldKind::Int: copyAs<int>(f, from, to); break;
    case FieldKind::Float: copyAs<float>(f, from, to); break;
    case FieldKind::String: copyAs<std::string>(f, from, to); break;
    case FieldKind::PooledString: copyAs<PooledString>(f, from, to); break;
    case FieldKind::Vec2: copyAs<Vec2>(f, from, to); break;
    case FieldKind::Vec3: copyAs<Vec3>(f, from, to); break;
    case FieldKind::Vec4: copyAs<Vec4>(f, from, to); break;
    case FieldKind::Color: copyAs<Color>(f, from, to); break;
    case FieldKind::Quat: copyAs<Quat>(f, from, to); break;
    case FieldKind::ObjectRef: copyAs<Ref<GameObject>>(f, from, to); break;
    case FieldKind::BoolList: copyAs<std::vector<bool>>(f, from, to); break;
    case FieldKind::IntList: copyAs<std::vector<int>>(f, from, to); break;
    case FieldKind::FloatList: copyAs<std::vector<float>>(f, from, to); break;
    case FieldKind::StringList: copyAs<std::vector<std::string>>(f, from, to); break;
    case FieldKind::Vec3List: copyAs<std::vector<Vec3>>(f, from, to); break;
    case FieldKind::ObjectRefList: copyAs<std::vector<Ref<GameObject>>>(f, from, to); break;
    case FieldKind::ComponentRef: f.access->assignRef(to, f.access->readRef(from, 0), 0); break;
    case FieldKind::ComponentRefList: {
        const size_t n = f.access->size(from);
        // Sized first, so that each index below has an element to write to.
        f.access->resize(to, n);
        for (size_t i = 0; i < n; ++i) f.access->assignRef(to, f.access->readRef(from, i), i);
        break;
    }
    }
}

GameObject& copyTree(GameObject& source, GameObject* parent) {
    Scene& scene = source.scene();
    GameObject& copy = scene.createObject(source.name(), parent);
    copy.setTag(source.tag());
    copy.setLayer(source.layer());
    copy.transform().setLocalPose(source.transform().localPosition(), source.transform().localRotation());
    copy.transform().setLocalScale(source.transform().localScale());
    for (const auto& c : source.components()) {
        if (c->removalPending()) continue;
        Component* made = copy.addComponent(c->type());
        // A type that makes no component is left out, and the rest of the copy goes on.
        if (!made) continue;
        for (const FieldInfo& f : c->type().fields()) copyField(f, *c, *made);
        made->setEnabled(c->enabled());
    }
    // Taken first: a copy made under its own source would otherwise be copied again.
    const std::vector<GameObject*> children = source.children();
    for (GameObject* child : children) copyTree(*child, &copy);
    // Takes the object's own flag, not the effective one: a source that is off only because its
    // parent is off gives a copy that is on under an active parent.
    copy.setActive(source.activeSelf());
    return copy;
}

} // namespace

GameObject& copyObject(GameObject& source, GameObject* parent) {
    Scene& scene = source.scene();
    scene.beginBatch();
    GameObject& copy = copyTree(source, parent);
    scene.endBatch();
    return copy;
}

} // namespace platform
