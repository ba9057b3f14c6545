/*
 * Walks a scene depth first and folds its state into running 64-bit hashes. hashState gives each
 * top-level object a fresh Fnv, which hashTree feeds from the object, its components and then its
 * children, with hashField adding the reflected fields. The total takes the clock, the scene's
 * name and each root's finished hash. The order of the calls is part of the result, so moving one
 * changes the hashes and earlier recorded ones stop matching.
 */
#include "platform/replay/StateHash.h"

#include "platform/core/Engine.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/core/TypeInfo.h"
#include "platform/physics/Rigidbody.h"

#include <cstring>
#include <string_view>

namespace platform {

namespace {

struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    // Hashes the object's memory as it lies, so V needs to be a plain value without padding or
    // pointers. Floats count by their bits: 0.0 and -0.0 differ.
    template <class V> void value(const V& v) { bytes(&v, sizeof v); }
    void text(std::string_view s) {
        // The length goes first so that neighbouring texts can't run together: "ab", "c" and "a",
        // "bc" hash differently.
        value(s.size());
        bytes(s.data(), s.size());
    }
};

// The field's kind alone picks the cast of the untyped pointer, so it has to match the member's
// real type.
void hashField(Fnv& f, const FieldInfo& field, Component& c) {
    void* m = field.access->get(c);
    switch (field.kind) {
    case FieldKind::Bool: f.value(*static_cast<bool*>(m)); break;
    case FieldKind::Int: f.value(*static_cast<int*>(m)); break;
    case FieldKind::Float: f.value(*static_cast<float*>(m)); break;
    case FieldKind::String: f.text(*static_cast<std::string*>(m)); break;
    case FieldKind::PooledString: f.text(*static_cast<PooledString*>(m)); break;
    case FieldKind::Vec2: f.value(*static_cast<Vec2*>(m)); break;
    case FieldKind::Vec3: f.value(*static_cast<Vec3*>(m)); break;
    case FieldKind::Vec4: f.value(*static_cast<Vec4*>(m)); break;
    case FieldKind::Color: f.value(*static_cast<Color*>(m)); break;
    case FieldKind::Quat: f.value(*static_cast<Quat*>(m)); break;
    case FieldKind::BoolList:
        // Iterating a vector<bool> yields proxies; the copy into a bool gives value() a real byte
        // to read.
        for (bool b : *static_cast<std::vector<bool>*>(m)) f.value(b);
        break;
    case FieldKind::IntList:
        for (int v : *static_cast<std::vector<int>*>(m)) f.value(v);
        break;
    case FieldKind::FloatList:
        for (float v : *static_cast<std::vector<float>*>(m)) f.value(v);
        break;
    case FieldKind::StringList:
        for (const auto& s : *static_cast<std::vector<std::string>*>(m)) f.text(s);
        break;
    case FieldKind::Vec3List:
        for (const Vec3& v : *static_cast<std::vector<Vec3>*>(m)) f.value(v);
        break;
    // A reference is as good as the object it points at, which is hashed in its own place; its
    // presence is what can differ.
    case FieldKind::ObjectRef:
    case FieldKind::ComponentRef: f.value(field.access->readRef(c, 0) != nullptr); break;
    case FieldKind::ObjectRefList:
    case FieldKind::ComponentRefList: f.value(field.access->size(c)); break;
    }
}

void hashTree(Fnv& f, const GameObject& o) {
    f.text(o.name());
    f.value(o.activeSelf());
    f.value(o.transform().localPosition());
    f.value(o.transform().localRotation());
    for (const auto& c : o.components()) {
        f.bytes(c->type().name().data(), c->type().name().size());
        f.value(c->enabled());
        if (const auto* body = dynamic_cast<const Rigidbody*>(c.get())) {
            f.value(body->velocity());
            f.value(body->angularVelocity());
        }
        for (const auto& field : c->type().fields()) hashField(f, field, *c);
    }
    // The child count records the shape: A holding B and C gives counts 2, 0, 0, while A holding B
    // holding C gives 1, 1, 0.
    f.value(o.children().size());
    for (const GameObject* child : o.children()) hashTree(f, *child);
}

} // namespace

StateHash hashState(const Scene& scene) {
    StateHash out;
    Fnv total;
    const Time& t = scene.engine().time();
    // These enter only the total, so two totals can differ while the hashes of all roots agree.
    total.value(t.frameCount);
    total.value(t.time);
    total.text(scene.name());
    out.roots.reserve(scene.roots().size());
    for (const GameObject* root : scene.roots()) {
        Fnv f;
        hashTree(f, *root);
        // Folds the high half into the low one, so that both affect the 32 bits kept:
        // 0x0000000100000003 becomes 3 ^ 1 = 2.
        const auto h = static_cast<uint32_t>(f.h ^ (f.h >> 32));
        out.roots.push_back({root->name(), h});
        total.value(h);
    }
    out.total = total.h;
    return out;
}

} // namespace platform
