/*
 * Finds components by C++ type on an object, below it or above it. Matching is by dynamic_cast, so
 * asking for a base class finds its derived components too, and within an object they come in list
 * order. The single finders stop at the first match, while the collecting ones append to the
 * caller's list without clearing it.
 */
#pragma once
// Template members of GameObject; included at the end of Object.h.

#include "platform/core/Component.h"
#include "platform/core/TypeInfo.h"

namespace platform {

// Needs a T that can be made without arguments.
template <class T> T* GameObject::addComponent() {
    return static_cast<T*>(attach(std::make_unique<T>(), typeInfoOf<T>()));
}

template <class T> T* GameObject::getComponent() const {
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T> void GameObject::getComponents(std::vector<T*>& out) const {
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
}

template <class T> T* GameObject::findInChildren(const GameObject& o, bool inactive) {
    // An inactive object hides its whole subtree, since what lies below it counts as inactive too.
    if (!inactive && !o.activeInHierarchy_) return nullptr;
    if (T* t = o.getComponent<T>()) return t;
    for (GameObject* child : o.children_)
        if (T* t = findInChildren<T>(*child, inactive)) return t;
    return nullptr;
}

template <class T> void GameObject::collectInChildren(const GameObject& o, std::vector<T*>& out, bool inactive) {
    if (!inactive && !o.activeInHierarchy_) return;
    o.getComponents(out);
    for (GameObject* child : o.children_) collectInChildren(*child, out, inactive);
}

template <class T> T* GameObject::getComponentInChildren(bool includeInactive) const {
    return findInChildren<T>(*this, includeInactive);
}

template <class T> void GameObject::getComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    collectInChildren(*this, out, includeInactive);
}

template <class T> T* GameObject::getComponentInParent(bool includeInactive) const {
    for (const GameObject* o = this; o; o = o->parent_) {
        // Skips rather than stops: an object switched off by its own flag can still have active
        // ancestors.
        if (!includeInactive && !o->activeInHierarchy_) continue;
        if (T* t = o->getComponent<T>()) return t;
    }
    return nullptr;
}

template <class T> void GameObject::getComponentsInParent(std::vector<T*>& out, bool includeInactive) const {
    for (const GameObject* o = this; o; o = o->parent_) {
        if (!includeInactive && !o->activeInHierarchy_) continue;
        o->getComponents(out);
    }
}

} // namespace platform
