/*
 * Holds the parts of component descriptions that need no template: lookup by name, the shared
 * default instance and the list of registered types. Registration puts a description into the list
 * under its content name; find() and all() then serve it from there. A description made without
 * registration is absent from both.
 */
#include "platform/core/TypeInfo.h"

#include "platform/core/Log.h"

#include <algorithm>

namespace platform {

const char* fieldKindName(FieldKind kind) {
    switch (kind) {
    case FieldKind::Bool: return "bool";
    case FieldKind::Int: return "int";
    case FieldKind::Float: return "float";
    case FieldKind::String:
    case FieldKind::PooledString: return "string";
    case FieldKind::Vec2: return "vec2";
    case FieldKind::Vec3: return "vec3";
    case FieldKind::Vec4: return "vec4";
    case FieldKind::Color: return "color";
    case FieldKind::Quat: return "rotation";
    case FieldKind::ObjectRef: return "object reference";
    case FieldKind::ComponentRef: return "component reference";
    case FieldKind::BoolList: return "bool list";
    case FieldKind::IntList: return "int list";
    case FieldKind::FloatList: return "float list";
    case FieldKind::StringList: return "string list";
    case FieldKind::Vec3List: return "vec3 list";
    case FieldKind::ObjectRefList: return "object reference list";
    case FieldKind::ComponentRefList: return "component reference list";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new kind lacks a name.
    return "?";
}

// The result points into the vector, so describing another field may leave it dangling.
const FieldInfo* TypeInfoBase::field(std::string_view name) const {
    for (const auto& f : fields_)
        if (f.name == name) return &f;
    return nullptr;
}

const MemberInfo* TypeInfoBase::routine(std::string_view name) const {
    for (const auto& r : routines_)
        if (r.name == name) return &r;
    return nullptr;
}

const MemberInfo* TypeInfoBase::method(std::string_view name) const {
    for (const auto& m : methods_)
        if (m.name == name) return &m;
    return nullptr;
}

Component& TypeInfoBase::defaults() const {
    // Made on first use and then shared, so a change made through the returned reference shows up
    // in later reads of the defaults.
    if (!defaults_) defaults_ = create();
    return *defaults_;
}

ComponentRegistry& ComponentRegistry::instance() {
    // Built on first call, so registrations running during static initialization in other .cpp
    // files find it ready.
    static ComponentRegistry registry;
    return registry;
}

void ComponentRegistry::add(TypeInfoBase& type, std::string name) {
    // Adding a type again only renames it; the list keeps one entry per description.
    if (std::find(types_.begin(), types_.end(), &type) == types_.end()) types_.push_back(&type);
    type.name_ = std::move(name);
}

const TypeInfoBase* ComponentRegistry::find(std::string_view name) const {
    // If two types share a name, the one added first wins.
    for (const TypeInfoBase* t : types_)
        if (t->name() == name) return t;
    return nullptr;
}

std::vector<const TypeInfoBase*> ComponentRegistry::all() const {
    std::vector<const TypeInfoBase*> out(types_.begin(), types_.end());
    // Registration order can depend on static initialization order across .cpp files; sorting by
    // name hides that.
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->name() < b->name(); });
    return out;
}

namespace detail {
void startReturnedRoutine(Component& c, Routine r) {
    // A handler may return an empty Routine, which starts nothing.
    if (r.valid()) c.startRoutine(std::move(r));
}
} // namespace detail

} // namespace platform
