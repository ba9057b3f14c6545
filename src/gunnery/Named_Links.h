#pragma once
// Links to components of the tank whose types are built elsewhere (the turret, the gun, the AI
// driver, the level events, the mission manager). They are found by their registered type name and
// their published fields are read through the type's field table, so that the firing and shell code
// works the same before and after those types exist: until then every lookup finds nothing.

#include "platform/core/Component.h"
#include "platform/core/TypeInfo.h"

#include <string_view>

namespace Morvane::Drokka::links {

/// The first component of the named type on `o`, or null.
platform::Component* named(const platform::GameObject& o, std::string_view type);
/// The first component of the named type on `o` or its nearest ancestor that has one, or null.
platform::Component* namedInParent(const platform::GameObject& o, std::string_view type);
/// The first component of the named type anywhere in the scene, or null.
platform::Component* namedInScene(const platform::Scene& scene, std::string_view type);

/// A described field of the wanted kind, or null when the component or the field is absent or of
/// another kind.
template <class T> T* field(platform::Component* c, std::string_view name) {
    if (!c) return nullptr;
    const platform::FieldInfo* f = c->type().field(name);
    if (!f || f->kind != platform::detail::kindOf<T>()) return nullptr;
    return static_cast<T*>(f->access->get(*c));
}

template <class T> T read(platform::Component* c, std::string_view name, T fallback) {
    const T* p = field<T>(c, name);
    return p ? *p : fallback;
}

/// The object a reference field points at, or null.
platform::GameObject* readObject(platform::Component* c, std::string_view name);

/// Calls a named operation or message handler of the component. False when there is none.
bool call(platform::Component* c, std::string_view name, const platform::MessageArg& arg = {});

} // namespace Morvane::Drokka::links
