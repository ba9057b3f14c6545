#pragma once
// One description per component type: its name, factory, fields (with types; defaults are those of a
// newly made component), message handlers, routines started by name and named operations. The
// content loader, the state dump, validation and the message bus all read it.
//
//     void Drive_Control_CS::describe(platform::TypeInfo<Drive_Control_CS>& t) {
//         t.field("Torque", &Drive_Control_CS::Torque, "Torque on each driving wheel. [Units: N*m]");
//         t.handler("Set_Input_Type", &Drive_Control_CS::Set_Input_Type);
//         t.routine("Soft_Landing", &Drive_Control_CS::Soft_Landing);
//     }
//     TANKS_REGISTER_COMPONENT(Drive_Control_CS)   // in the .cpp, inside the namespace

#include "platform/core/BlockPool.h"
#include "platform/core/Component.h"
#include "platform/core/Message.h"
#include "platform/core/Routine.h"

#include <cstddef>
#include <tuple>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace platform {

enum class FieldKind : uint8_t {
    Bool, Int, Float, String, Vec2, Vec3, Vec4, Color, Quat,
    ObjectRef,    // Ref<GameObject>
    ComponentRef, // Ref<T> of a component type
    BoolList, IntList, FloatList, StringList, Vec3List, ObjectRefList, ComponentRefList,
    PooledString, // a text like String, kept in a PooledString
};

const char* fieldKindName(FieldKind kind);

class TypeInfoBase;

/// Reads and writes one field of a component, whatever its C++ type.
class FieldAccess {
public:
    virtual ~FieldAccess() = default;
    /// The member itself; cast to the C++ type that the kind names.
    virtual void* get(Component& c) const = 0;
    /// Reference fields: assign or read the target. `assign` is false when the target is of the wrong
    /// type. For list kinds, index picks the element (the list grows as needed).
    virtual bool assignRef(Component& c, void* target, size_t index) const = 0;
    virtual void* readRef(Component& c, size_t index) const = 0;
    virtual size_t size(Component& c) const = 0;
    virtual void resize(Component& c, size_t n) const = 0;
};

struct FieldInfo {
    std::string name;
    FieldKind kind;
    const TypeInfoBase* refType = nullptr; // component type of ComponentRef kinds
    std::string doc;
    std::unique_ptr<FieldAccess> access;
};

/// A message handler or a routine of a type, called with the message's argument.
class Invoker {
public:
    virtual ~Invoker() = default;
    /// Runs the member. A member that returns a Routine is started as a routine of the component.
    /// False when the argument does not fit the member's parameter.
    virtual bool call(Component& c, const MessageArg& arg) const = 0;
    /// For routines: builds the routine without starting it.
    virtual Routine make(Component& c, const MessageArg& arg) const = 0;
};

struct MemberInfo {
    MessageId id;
    std::string name;
    std::unique_ptr<Invoker> invoker;
};

class TypeInfoBase {
public:
    virtual ~TypeInfoBase() = default;

    const std::string& name() const { return name_; }
    const std::vector<FieldInfo>& fields() const { return fields_; }
    const FieldInfo* field(std::string_view name) const;
    /// The handler of a message, or null. Linear over a handful of entries, by interned id.
    const Invoker* handler(MessageId id) const {
        for (const auto& h : handlers_)
            if (h.id == id) return h.invoker.get();
        return nullptr;
    }
    const std::vector<MemberInfo>& handlers() const { return handlers_; }
    const MemberInfo* routine(std::string_view name) const;
    const MemberInfo* method(std::string_view name) const;
    const std::vector<MemberInfo>& methods() const { return methods_; }

    virtual std::unique_ptr<Component> create() const = 0;
    /// Whether a component is of this type (or derived from it).
    virtual bool isInstance(const Component& c) const = 0;
    /// A newly made component, for reading defaults. Kept for the program's life.
    Component& defaults() const;

    /// Whether the type has its own onCollision... or onTrigger... calls. The physics layer gathers
    /// contacts only for pairs where one of them would run.
    bool takesCollisionCalls() const { return takesCollisionCalls_; }
    bool takesTriggerCalls() const { return takesTriggerCalls_; }
    /// Whether the type has its own onBecameVisible or onBecameInvisible. Headless runs test only the
    /// renderers whose object has such a component.
    bool takesVisibilityCalls() const { return takesVisibilityCalls_; }

protected:
    friend class ComponentRegistry;
    bool takesCollisionCalls_ = true;
    bool takesTriggerCalls_ = true;
    bool takesVisibilityCalls_ = true;
    std::string name_;
    std::vector<FieldInfo> fields_;
    std::vector<MemberInfo> handlers_;
    std::vector<MemberInfo> routines_;
    std::vector<MemberInfo> methods_;
    mutable std::unique_ptr<Component> defaults_;
};

template <class T> class TypeInfo;

namespace detail {

template <class X> struct IsRef : std::false_type {};
template <class X> struct IsRef<Ref<X>> : std::true_type {
    using Target = X;
};
template <class X> struct IsVector : std::false_type {};
template <class X> struct IsVector<std::vector<X>> : std::true_type {
    using Element = X;
};

template <class M> constexpr FieldKind scalarKind() {
    if constexpr (std::is_same_v<M, bool>) return FieldKind::Bool;
    else if constexpr (std::is_same_v<M, int>) return FieldKind::Int;
    else if constexpr (std::is_same_v<M, float>) return FieldKind::Float;
    else if constexpr (std::is_same_v<M, std::string>) return FieldKind::String;
    else if constexpr (std::is_same_v<M, PooledString>) return FieldKind::PooledString;
    else if constexpr (std::is_same_v<M, Vec2>) return FieldKind::Vec2;
    else if constexpr (std::is_same_v<M, Vec3>) return FieldKind::Vec3;
    else if constexpr (std::is_same_v<M, Vec4>) return FieldKind::Vec4;
    else if constexpr (std::is_same_v<M, Color>) return FieldKind::Color;
    else if constexpr (std::is_same_v<M, Quat>) return FieldKind::Quat;
    else if constexpr (std::is_same_v<M, Ref<GameObject>>) return FieldKind::ObjectRef;
    else if constexpr (IsRef<M>::value) return FieldKind::ComponentRef;
    else static_assert(sizeof(M) == 0, "this field type cannot be described");
}

template <class M> constexpr FieldKind kindOf() {
    if constexpr (IsVector<M>::value) {
        using E = typename IsVector<M>::Element;
        if constexpr (std::is_same_v<E, bool>) return FieldKind::BoolList;
        else if constexpr (std::is_same_v<E, int>) return FieldKind::IntList;
        else if constexpr (std::is_same_v<E, float>) return FieldKind::FloatList;
        else if constexpr (std::is_same_v<E, std::string>) return FieldKind::StringList;
        else if constexpr (std::is_same_v<E, Vec3>) return FieldKind::Vec3List;
        else if constexpr (std::is_same_v<E, Ref<GameObject>>) return FieldKind::ObjectRefList;
        else if constexpr (IsRef<E>::value) return FieldKind::ComponentRefList;
        else static_assert(sizeof(E) == 0, "this list type cannot be described");
    } else {
        return scalarKind<M>();
    }
}

template <class R> bool assignOne(R& ref, void* target) {
    using X = typename IsRef<R>::Target;
    if constexpr (std::is_same_v<X, GameObject>) {
        ref.reset(static_cast<GameObject*>(target));
        return true;
    } else {
        if (!target) {
            ref.reset();
            return true;
        }
        X* typed = dynamic_cast<X*>(static_cast<Component*>(target));
        if (!typed) return false;
        ref.reset(typed);
        return true;
    }
}

template <class R> void* readOne(R& ref) {
    using X = typename IsRef<R>::Target;
    if constexpr (std::is_same_v<X, GameObject>) return ref.get();
    else return static_cast<Component*>(ref.get());
}

template <class T, class M> class MemberField final : public FieldAccess {
public:
    explicit MemberField(M T::*member) : member_(member) {}
    void* get(Component& c) const override { return &(static_cast<T&>(c).*member_); }
    bool assignRef(Component& c, void* target, size_t index) const override {
        M& m = static_cast<T&>(c).*member_;
        if constexpr (IsRef<M>::value) {
            (void)index;
            return assignOne(m, target);
        } else if constexpr (IsVector<M>::value) {
            if constexpr (IsRef<typename IsVector<M>::Element>::value) {
                if (m.size() <= index) m.resize(index + 1);
                return assignOne(m[index], target);
            }
        }
        (void)m, (void)target, (void)index;
        return false;
    }
    void* readRef(Component& c, size_t index) const override {
        M& m = static_cast<T&>(c).*member_;
        if constexpr (IsRef<M>::value) {
            (void)index;
            return readOne(m);
        } else if constexpr (IsVector<M>::value) {
            if constexpr (IsRef<typename IsVector<M>::Element>::value)
                return index < m.size() ? readOne(m[index]) : nullptr;
        }
        (void)m, (void)index;
        return nullptr;
    }
    size_t size(Component& c) const override {
        if constexpr (IsVector<M>::value) return (static_cast<T&>(c).*member_).size();
        else return 1;
    }
    void resize(Component& c, size_t n) const override {
        if constexpr (IsVector<M>::value) (static_cast<T&>(c).*member_).resize(n);
        else (void)c, (void)n;
    }

private:
    M T::*member_;
};

/// Converts a message argument to a handler's parameter type. False when it does not fit.
template <class P> bool convertArg(const MessageArg& a, std::remove_cvref_t<P>& out) {
    using V = std::remove_cvref_t<P>;
    if constexpr (std::is_same_v<V, int>) {
        if (a.kind == MessageArg::Kind::Int) return out = a.i, true;
        if (a.kind == MessageArg::Kind::Float) return out = static_cast<int>(a.f), true;
        if (a.kind == MessageArg::Kind::Bool) return out = a.b ? 1 : 0, true;
        return false;
    } else if constexpr (std::is_same_v<V, float>) {
        if (a.kind == MessageArg::Kind::Float) return out = a.f, true;
        if (a.kind == MessageArg::Kind::Int) return out = static_cast<float>(a.i), true;
        return false;
    } else if constexpr (std::is_same_v<V, bool>) {
        if (a.kind == MessageArg::Kind::Bool) return out = a.b, true;
        if (a.kind == MessageArg::Kind::Int) return out = a.i != 0, true;
        return false;
    } else if constexpr (std::is_same_v<V, GameObject*>) {
        if (a.kind == MessageArg::Kind::Object) return out = a.object, true;
        if (a.kind == MessageArg::Kind::Component)
            return out = a.component ? &a.component->gameObject() : nullptr, true;
        return false;
    } else if constexpr (std::is_pointer_v<V> && std::is_base_of_v<Component, std::remove_pointer_t<V>>) {
        if (a.kind == MessageArg::Kind::Component) {
            if (!a.component) return out = nullptr, true;
            out = dynamic_cast<V>(a.component);
            return out != nullptr;
        }
        if (a.kind == MessageArg::Kind::Object && !a.object) return out = nullptr, true;
        return false;
    } else {
        static_assert(sizeof(V) == 0, "message parameters are int, float, bool, a component or an object");
    }
}

void startReturnedRoutine(Component& c, Routine r);

// Whether T overrides one of Component's physics calls: naming the member through T finds
// Component's own unless T or a class between them overrides it. An override T keeps out of reach
// cannot be named here and counts as one.
template <class T> constexpr bool overridesCollisionCalls() {
    using Call = void (Component::*)(const Collision&);
    if constexpr (requires { &T::onCollisionEnter; &T::onCollisionStay; &T::onCollisionExit; })
        return !std::is_same_v<decltype(&T::onCollisionEnter), Call> ||
               !std::is_same_v<decltype(&T::onCollisionStay), Call> || !std::is_same_v<decltype(&T::onCollisionExit), Call>;
    else
        return true;
}

template <class T> constexpr bool overridesTriggerCalls() {
    using Call = void (Component::*)(Collider&);
    if constexpr (requires { &T::onTriggerEnter; &T::onTriggerStay; &T::onTriggerExit; })
        return !std::is_same_v<decltype(&T::onTriggerEnter), Call> ||
               !std::is_same_v<decltype(&T::onTriggerStay), Call> || !std::is_same_v<decltype(&T::onTriggerExit), Call>;
    else
        return true;
}

template <class T> constexpr bool overridesVisibilityCalls() {
    using Call = void (Component::*)();
    if constexpr (requires { &T::onBecameVisible; &T::onBecameInvisible; })
        return !std::is_same_v<decltype(&T::onBecameVisible), Call> ||
               !std::is_same_v<decltype(&T::onBecameInvisible), Call>;
    else
        return true;
}

template <class T, class R, class... P> class MemberInvoker final : public Invoker {
    static_assert(sizeof...(P) <= 1, "a message carries at most one argument");

public:
    explicit MemberInvoker(R (T::*m)(P...)) : member_(m) {}
    bool call(Component& c, const MessageArg& arg) const override {
        T& self = static_cast<T&>(c);
        if constexpr (sizeof...(P) == 0) {
            (void)arg;
            if constexpr (std::is_same_v<R, Routine>) startReturnedRoutine(c, (self.*member_)());
            else (self.*member_)();
            return true;
        } else {
            using First = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<P...>>>;
            First value{};
            if (!convertArg<First>(arg, value)) return false;
            if constexpr (std::is_same_v<R, Routine>) startReturnedRoutine(c, (self.*member_)(value));
            else (self.*member_)(value);
            return true;
        }
    }
    Routine make(Component& c, const MessageArg& arg) const override {
        if constexpr (std::is_same_v<R, Routine>) {
            T& self = static_cast<T&>(c);
            if constexpr (sizeof...(P) == 0) {
                (void)arg;
                return (self.*member_)();
            } else {
                using First = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<P...>>>;
                First value{};
                if (!convertArg<First>(arg, value)) return {};
                return (self.*member_)(value);
            }
        } else {
            (void)c, (void)arg;
            return {};
        }
    }

private:
    R (T::*member_)(P...);
};

} // namespace detail

template <class T> class TypeInfo final : public TypeInfoBase {
public:
    TypeInfo() {
        takesCollisionCalls_ = detail::overridesCollisionCalls<T>();
        takesTriggerCalls_ = detail::overridesTriggerCalls<T>();
        takesVisibilityCalls_ = detail::overridesVisibilityCalls<T>();
    }

    /// Describes a public field. `doc` says what it means, its unit and limits.
    template <class M> TypeInfo& field(std::string name, M T::*member, std::string doc = {}) {
        FieldInfo f;
        f.name = std::move(name);
        f.kind = detail::kindOf<M>();
        f.doc = std::move(doc);
        f.access = std::make_unique<detail::MemberField<T, M>>(member);
        setRefType<M>(f);
        fields_.push_back(std::move(f));
        return *this;
    }
    /// Describes a message handler: void or Routine, taking nothing or one argument.
    template <class R, class... P> TypeInfo& handler(std::string name, R (T::*member)(P...)) {
        handlers_.push_back(member_(std::move(name), member));
        return *this;
    }
    /// Describes a routine that can be started by name.
    template <class... P> TypeInfo& routine(std::string name, Routine (T::*member)(P...)) {
        routines_.push_back(member_(std::move(name), member));
        return *this;
    }
    /// Describes a named operation (delayed calls, on-screen button bindings).
    template <class R, class... P> TypeInfo& method(std::string name, R (T::*member)(P...)) {
        methods_.push_back(member_(std::move(name), member));
        return *this;
    }

    std::unique_ptr<Component> create() const override {
        if constexpr (std::is_abstract_v<T>) return nullptr;
        else return std::make_unique<T>();
    }
    bool isInstance(const Component& c) const override { return dynamic_cast<const T*>(&c) != nullptr; }

private:
    template <class M> static void setRefType(FieldInfo& f);
    template <class R, class... P> static MemberInfo member_(std::string name, R (T::*member)(P...)) {
        MemberInfo m;
        m.id = messageId(name);
        m.name = std::move(name);
        m.invoker = std::make_unique<detail::MemberInvoker<T, R, P...>>(member);
        return m;
    }
};

template <class T> concept Describable = requires(TypeInfo<T>& t) { T::describe(t); };

/// The description of T, made (and described) on first use. Types used without registration get
/// their C++ name; registration gives them their content name.
template <class T> TypeInfo<T>& typeInfoOf();

class ComponentRegistry {
public:
    static ComponentRegistry& instance();
    void add(TypeInfoBase& type, std::string name);
    const TypeInfoBase* find(std::string_view name) const;
    std::vector<const TypeInfoBase*> all() const;
    static void setName(TypeInfoBase& type, std::string name) { type.name_ = std::move(name); }

private:
    std::vector<TypeInfoBase*> types_;
};

template <class T> TypeInfo<T>& typeInfoOf() {
    // Set before the description runs: a type may hold references to its own kind, or to a type that
    // refers back to it, and those fields take this description while it is being filled in.
    static TypeInfo<T>* info = nullptr;
    if (!info) {
        info = new TypeInfo<T>();
        ComponentRegistry::setName(*info, typeid(T).name());
        if constexpr (Describable<T>) T::describe(*info);
    }
    return *info;
}

template <class T> template <class M> void TypeInfo<T>::setRefType(FieldInfo& f) {
    if constexpr (detail::IsRef<M>::value) {
        using X = typename detail::IsRef<M>::Target;
        if constexpr (!std::is_same_v<X, GameObject>) f.refType = &typeInfoOf<X>();
    } else if constexpr (detail::IsVector<M>::value) {
        using E = typename detail::IsVector<M>::Element;
        if constexpr (detail::IsRef<E>::value) {
            using X = typename detail::IsRef<E>::Target;
            if constexpr (!std::is_same_v<X, GameObject>) f.refType = &typeInfoOf<X>();
        }
    } else {
        (void)f;
    }
}

template <class T> bool registerComponentType(const char* name) {
    ComponentRegistry::instance().add(typeInfoOf<T>(), name);
    return true;
}

} // namespace platform

/// Registers a component type under its class name, from its .cpp file, inside the type's namespace.
#define TANKS_REGISTER_COMPONENT(Type)                                                                         \
    namespace {                                                                                                \
    [[maybe_unused]] const bool registered_##Type = ::platform::registerComponentType<Type>(#Type);            \
    }

#include "platform/core/ObjectInl.h"
