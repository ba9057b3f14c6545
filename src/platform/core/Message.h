#pragma once
// The tank message bus: a name and at most one argument, delivered at once to every handler of that
// name on one object or on an object and everything below it.

#include <cstdint>
#include <string_view>

namespace platform {

class Component;
class GameObject;

/// An interned message or member name; compare ids instead of strings on hot paths.
struct MessageId {
    int32_t value = -1;
    bool operator==(const MessageId&) const = default;
    bool valid() const { return value >= 0; }
};

/// Interns a name. The same text always gives the same id.
MessageId messageId(std::string_view name);
std::string_view messageName(MessageId id);

struct MessageArg {
    enum class Kind : uint8_t { None, Int, Float, Bool, Component, Object };
    Kind kind = Kind::None;
    union {
        int i;
        float f;
        bool b;
        Component* component;
        GameObject* object;
    };

    MessageArg() : i(0) {}
    MessageArg(int v) : kind(Kind::Int), i(v) {}
    MessageArg(float v) : kind(Kind::Float), f(v) {}
    MessageArg(double v) : kind(Kind::Float), f(static_cast<float>(v)) {}
    MessageArg(bool v) : kind(Kind::Bool), b(v) {}
    MessageArg(Component* c) : kind(Kind::Component), component(c) {}
    MessageArg(GameObject* o) : kind(Kind::Object), object(o) {}
    MessageArg(std::nullptr_t) : kind(Kind::Object), object(nullptr) {}
};

} // namespace platform
