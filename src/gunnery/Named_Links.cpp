/*
 * Finds components by registered type name and reaches their object references and operations
 * through the type's tables, so callers need no header of the target type. A lookup that finds
 * nothing gives null, which readObject and call accept, so its result can be passed straight in.
 */
#include "gunnery/Named_Links.h"

#include "platform/core/Scene.h"

namespace Morvane::Drokka::links {

using namespace platform;

Component* named(const GameObject& o, std::string_view type) {
    for (const auto& c : o.components())
        if (c->type().name() == type) return c.get();
    return nullptr;
}

Component* namedInParent(const GameObject& o, std::string_view type) {
    for (const GameObject* p = &o; p; p = p->parent())
        if (Component* c = named(*p, type)) return c;
    return nullptr;
}

Component* namedInScene(const Scene& scene, std::string_view type) {
    for (Component* c : scene.allComponents())
        if (c && c->type().name() == type) return c;
    return nullptr;
}

GameObject* readObject(Component* c, std::string_view name) {
    if (!c) return nullptr;
    const FieldInfo* f = c->type().field(name);
    // The kind check is what makes the cast below valid.
    if (!f || f->kind != FieldKind::ObjectRef) return nullptr;
    return static_cast<GameObject*>(f->access->readRef(*c, 0));
}

bool call(Component* c, std::string_view name, const MessageArg& arg) {
    if (!c) return false;
    const TypeInfoBase& t = c->type();
    if (const MemberInfo* m = t.method(name)) return m->invoker->call(*c, arg);
    // Handlers are tried second, so a method of the same name wins.
    if (const Invoker* h = t.handler(messageId(name))) return h->call(*c, arg);
    return false;
}

} // namespace Morvane::Drokka::links
