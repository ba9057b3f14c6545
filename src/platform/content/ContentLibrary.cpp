/*
 * Turns JSON content files into checked object trees and builds live scene objects from them. Text
 * passes a depth test and the JSON parser; Checker then expands template instances, checks each
 * field and resolves references. A fault is thrown as Fail and reaches the caller as a
 * ContentError that names the place. Builder walks a finished tree in two passes, first making
 * objects and components, then filling fields, so a reference may point to an object that comes
 * later. Parsed templates are cached behind one recursive lock, while dumpState() goes the other
 * way, from a scene to JSON.
 */
#include "platform/content/ContentLibrary.h"

#include "platform/content/JsonDepth.h"
#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/PathWalk.h"
#include "platform/core/Scene.h"
#include "platform/core/TypeInfo.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace platform {

using json = nlohmann::json;

// ---- Parsed files ---------------------------------------------------------------------------------

struct DocObject;

// One field that the file sets. The JSON value is kept as it was read and converted only when
// Builder writes it into a component, so one parsed file can serve many builds.
struct DocValue {
    const FieldInfo* field = nullptr;
    json value;
    // A single reference has one entry here. A JSON null gives a null entry, which keeps the
    // positions in step with the list in the file.
    std::vector<const DocObject*> refs; // resolved targets of reference fields, one per element
    std::string pointer;
    bool outerScope = false; // set by an instance's overrides: its paths are those of the file holding the instance
};

// Holds just the fields that the file names; Builder leaves the others at the values the component
// was created with.
struct DocComponent {
    const TypeInfoBase* type = nullptr;
    bool enabled = true;
    std::vector<DocValue> values;
    std::string pointer;
};

// Other nodes point to this one through `parent`, `scope` and `refs`, so a node must keep its
// address once it is being checked. The vectors of nodes are therefore sized before their elements
// are filled.
struct DocObject {
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    Vec3 position{0, 0, 0};
    Vec3 euler{0, 0, 0};
    Vec3 scale{1, 1, 1};
    std::vector<DocComponent> components;
    std::vector<DocObject> children;
    const DocObject* parent = nullptr;
    const DocObject* scope = nullptr; // root of the template instance this object came from
    const DocObject* outerScope = nullptr; // the scope that holds that instance (null: the file's top level)
    std::string pointer;
};

// A template has exactly one root and no settings; a scene may have several roots or none.
struct ParsedFile {
    std::string file;
    bool isTemplate = false;
    std::vector<DocObject> roots;
    json settings = json::object();
};

// Empty parts are left out. A full message reads "a.json (/objects/0/layer): field 'layer':
// expected an integer from 0 to 31".
std::string ContentError::message() const {
    std::string m = file.empty() ? std::string("content") : file;
    if (!where.empty()) m += " (" + where + ")";
    if (!field.empty()) m += ": field '" + field + "'";
    m += ": " + reason;
    return m;
}

namespace {

// Thrown anywhere in the checking and caught in parseText(). It does not derive from
// std::exception, so it needs a catch clause of its own.
struct Fail {
    ContentError error;
};

[[noreturn]] void fail(const std::string& file, const std::string& pointer, const std::string& field,
                       const std::string& reason) {
    throw Fail{{file, pointer, field, reason}};
}

std::string typeName(const json& v) {
    switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a bool";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a number";
    case json::value_t::string: return "a text";
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    default: return "a value";
    }
}

/// Numbers, and the texts "inf", "+inf", "-inf" and "infinity" that JSON cannot write as numbers.
bool readFloat(const json& v, float& out) {
    if (v.is_number()) {
        out = v.get<float>();
        return true;
    }
    if (v.is_string()) {
        // Lower-casing a copy makes "INF" and "Infinity" work as well. The text "nan" is refused.
        std::string s = v.get<std::string>();
        for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (s == "inf" || s == "+inf" || s == "infinity" || s == "+infinity") return out = kInfinity, true;
        if (s == "-inf" || s == "-infinity") return out = -kInfinity, true;
    }
    return false;
}

// On failure `out` may already hold the first elements, so callers must not use it after a false
// result.
bool readVec(const json& v, float* out, size_t n) {
    if (!v.is_array() || v.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (!readFloat(v[i], out[i])) return false;
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool readColor(const json& v, Color& out) {
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        // Alpha stays 1 when just three numbers are given. Numbers in a list are taken as they
        // are, without scaling to 0..1 or clamping.
        float c[4] = {1, 1, 1, 1};
        if (!readVec(v, c, v.size())) return false;
        out = {c[0], c[1], c[2], c[3]};
        return true;
    }
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        // Accepts exactly "#rrggbb" or "#rrggbbaa".
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
        float c[4] = {1, 1, 1, 1};
        // `i` stands one place before each pair of digits, and `i / 2` is the channel. "#ff8000"
        // gives 255/255 = 1, 128/255 = about 0.502 and 0, with alpha left at 1.
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            const int hi = hexDigit(s[i + 1]), lo = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
            if (hi < 0 || lo < 0) return false;
            c[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        out = {c[0], c[1], c[2], c[3]};
        return true;
    }
    return false;
}

bool isRefKind(FieldKind k) {
    return k == FieldKind::ObjectRef || k == FieldKind::ComponentRef || k == FieldKind::ObjectRefList ||
           k == FieldKind::ComponentRefList;
}

bool isListKind(FieldKind k) {
    switch (k) {
    case FieldKind::BoolList:
    case FieldKind::IntList:
    case FieldKind::FloatList:
    case FieldKind::StringList:
    case FieldKind::Vec3List:
    case FieldKind::ObjectRefList:
    case FieldKind::ComponentRefList: return true;
    default: return false;
    }
}

// Lets checkScalar() serve for the elements of a list; a kind that is no list comes back
// unchanged.
FieldKind elementKind(FieldKind k) {
    switch (k) {
    case FieldKind::BoolList: return FieldKind::Bool;
    case FieldKind::IntList: return FieldKind::Int;
    case FieldKind::FloatList: return FieldKind::Float;
    case FieldKind::StringList: return FieldKind::String;
    case FieldKind::Vec3List: return FieldKind::Vec3;
    case FieldKind::ObjectRefList: return FieldKind::ObjectRef;
    case FieldKind::ComponentRefList: return FieldKind::ComponentRef;
    default: return k;
    }
}

/// Checks that a value fits a scalar kind; the reason when it does not.
std::string checkScalar(FieldKind kind, const json& v) {
    // Scratch space: the readers run here just for their verdict, and writeScalar() reads the
    // value again when an object is built.
    float tmp[4];
    Color color;
    switch (kind) {
    case FieldKind::Bool: return v.is_boolean() ? "" : "expected a bool, found " + typeName(v);
    case FieldKind::Int:
        if (v.is_number_integer() || v.is_number_unsigned()) {
            const auto i = v.get<int64_t>();
            if (i < INT32_MIN || i > INT32_MAX) return "the integer is out of range";
            return "";
        }
        // A whole number written as a float, such as 3.0, passes as an integer, while 3.5 does
        // not. The bound keeps it within 32 bits.
        if (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>() &&
            std::abs(v.get<double>()) < 2147483648.0)
            return "";
        return "expected an integer, found " + typeName(v);
    case FieldKind::Float: return readFloat(v, tmp[0]) ? "" : "expected a number, found " + typeName(v);
    case FieldKind::String:
    case FieldKind::PooledString: return v.is_string() ? "" : "expected a text, found " + typeName(v);
    case FieldKind::Vec2: return readVec(v, tmp, 2) ? "" : "expected a list of 2 numbers";
    case FieldKind::Vec3:
    // A rotation is written as three Euler angles, not as the four numbers of a quaternion.
    case FieldKind::Quat: return readVec(v, tmp, 3) ? "" : "expected a list of 3 numbers";
    case FieldKind::Vec4: return readVec(v, tmp, 4) ? "" : "expected a list of 4 numbers";
    case FieldKind::Color:
        return readColor(v, color) ? "" : "expected a colour: a list of 3 or 4 numbers or \"#rrggbb\"";
    case FieldKind::ObjectRef:
    case FieldKind::ComponentRef:
        // Null is allowed and means a reference to nothing.
        return v.is_string() || v.is_null() ? "" : "expected the path of an object, found " + typeName(v);
    default: return "unsupported field";
    }
}

// Expects a value that checkScalar() has accepted for this kind. The results of the readers are
// ignored here, and get() would throw on a value of the wrong type. `member` must point to the C++
// type that belongs to `kind`, as the casts cannot check it.
void writeScalar(FieldKind kind, void* member, const json& v) {
    switch (kind) {
    case FieldKind::Bool: *static_cast<bool*>(member) = v.get<bool>(); break;
    // Read as a double because checkScalar() lets 3.0 through; a double holds every 32-bit integer
    // exactly.
    case FieldKind::Int: *static_cast<int*>(member) = static_cast<int>(v.get<double>()); break;
    case FieldKind::Float: readFloat(v, *static_cast<float*>(member)); break;
    case FieldKind::String: *static_cast<std::string*>(member) = v.get<std::string>(); break;
    // get_ref() reaches the text inside the JSON value without making a std::string first.
    case FieldKind::PooledString: *static_cast<PooledString*>(member) = v.get_ref<const json::string_t&>(); break;
    case FieldKind::Vec2: readVec(v, &static_cast<Vec2*>(member)->x, 2); break;
    case FieldKind::Vec3: readVec(v, &static_cast<Vec3*>(member)->x, 3); break;
    case FieldKind::Vec4: readVec(v, &static_cast<Vec4*>(member)->x, 4); break;
    case FieldKind::Color: readColor(v, *static_cast<Color*>(member)); break;
    case FieldKind::Quat: {
        Vec3 e;
        readVec(v, &e.x, 3);
        *static_cast<Quat*>(member) = fromEuler(e);
        break;
    }
    default: break;
    }
}

// JSON has no way to write these as numbers, and the JSON library would print them as null. The
// texts for the infinities are those that readFloat() accepts.
json floatJson(float f) {
    if (std::isnan(f)) return "nan";
    if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
    return f;
}

json vecJson(const float* v, size_t n) {
    json a = json::array();
    for (size_t i = 0; i < n; ++i) a.push_back(floatJson(v[i]));
    return a;
}

// A reference to a component is written as the path of its object, the same form in which content
// files name it.
json refJson(const void* target, bool component) {
    if (!target) return nullptr;
    // `component` must match the pointer's real type, since nothing can be learned from a void
    // pointer.
    const GameObject* o = component ? &static_cast<const Component*>(target)->gameObject()
                                    : static_cast<const GameObject*>(target);
    return "/" + o->path();
}

json readScalar(FieldKind kind, const void* member) {
    switch (kind) {
    case FieldKind::Bool: return *static_cast<const bool*>(member);
    case FieldKind::Int: return *static_cast<const int*>(member);
    case FieldKind::Float: return floatJson(*static_cast<const float*>(member));
    case FieldKind::String: return *static_cast<const std::string*>(member);
    case FieldKind::PooledString: return std::string(std::string_view(*static_cast<const PooledString*>(member)));
    case FieldKind::Vec2: return vecJson(&static_cast<const Vec2*>(member)->x, 2);
    case FieldKind::Vec3: return vecJson(&static_cast<const Vec3*>(member)->x, 3);
    case FieldKind::Vec4: return vecJson(&static_cast<const Vec4*>(member)->x, 4);
    case FieldKind::Color: {
        const Color& c = *static_cast<const Color*>(member);
        const float v[4] = {c.r, c.g, c.b, c.a};
        return vecJson(v, 4);
    }
    case FieldKind::Quat: {
        // Written as Euler angles, the form that writeScalar() reads.
        const Vec3 e = toEuler(*static_cast<const Quat*>(member));
        return vecJson(&e.x, 3);
    }
    default: return nullptr;
    }
}

// References go through the accessor's readRef(), because the member holds a wrapper and not a
// plain pointer; other kinds are read straight from the member's address.
json fieldJson(const FieldInfo& f, Component& c) {
    void* m = f.access->get(c);
    switch (f.kind) {
    case FieldKind::ObjectRef: return refJson(f.access->readRef(c, 0), false);
    case FieldKind::ComponentRef: return refJson(f.access->readRef(c, 0), true);
    case FieldKind::ObjectRefList:
    case FieldKind::ComponentRefList: {
        json a = json::array();
        const size_t n = f.access->size(c);
        for (size_t i = 0; i < n; ++i)
            a.push_back(refJson(f.access->readRef(c, i), f.kind == FieldKind::ComponentRefList));
        return a;
    }
    case FieldKind::BoolList: {
        json a = json::array();
        for (bool b : *static_cast<std::vector<bool>*>(m)) a.push_back(b);
        return a;
    }
    case FieldKind::IntList: return *static_cast<std::vector<int>*>(m);
    // Elements are converted one by one so that infinities become texts, which copying the vector
    // whole would not do.
    case FieldKind::FloatList: {
        json a = json::array();
        for (float v : *static_cast<std::vector<float>*>(m)) a.push_back(floatJson(v));
        return a;
    }
    case FieldKind::StringList: return *static_cast<std::vector<std::string>*>(m);
    case FieldKind::Vec3List: {
        json a = json::array();
        for (const Vec3& v : *static_cast<std::vector<Vec3>*>(m)) a.push_back(vecJson(&v.x, 3));
        return a;
    }
    default: return readScalar(f.kind, m);
    }
}

// The file's list replaces the whole list of the component, so defaults are not kept beside it and
// an empty JSON list empties it. Lists of references are not handled here; Builder::fields() fills
// those. As with writeScalar(), the elements must have been checked.
void writeList(const FieldInfo& f, Component& c, const json& v) {
    void* m = f.access->get(c);
    switch (f.kind) {
    case FieldKind::BoolList: {
        auto& out = *static_cast<std::vector<bool>*>(m);
        out.clear();
        for (const auto& e : v) out.push_back(e.get<bool>());
        break;
    }
    case FieldKind::IntList: {
        auto& out = *static_cast<std::vector<int>*>(m);
        out.clear();
        for (const auto& e : v) out.push_back(static_cast<int>(e.get<double>()));
        break;
    }
    case FieldKind::FloatList: {
        auto& out = *static_cast<std::vector<float>*>(m);
        out.assign(v.size(), 0.0f);
        for (size_t i = 0; i < v.size(); ++i) readFloat(v[i], out[i]);
        break;
    }
    case FieldKind::StringList: {
        auto& out = *static_cast<std::vector<std::string>*>(m);
        out.clear();
        for (const auto& e : v) out.push_back(e.get<std::string>());
        break;
    }
    case FieldKind::Vec3List: {
        auto& out = *static_cast<std::vector<Vec3>*>(m);
        out.assign(v.size(), Vec3(0));
        for (size_t i = 0; i < v.size(); ++i) readVec(v[i], &out[i].x, 3);
        break;
    }
    default: break;
    }
}

std::string lineColumn(std::string_view text, size_t byte) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

// The escapes of JSON Pointer: the key "a/b~c" becomes "a~1b~0c", so that its slash does not look
// like another step in the path.
std::string escapePointer(const std::string& key) {
    std::string out;
    for (char ch : key) {
        if (ch == '~') out += "~0";
        else if (ch == '/') out += "~1";
        else out += ch;
    }
    return out;
}

// ---- The checker: JSON to a checked document tree ------------------------------------------------

/// Gives the checked JSON object of a template by resource path, or null with the reason.
using TemplateSource = std::function<const json*(const std::string& path, std::string& why)>;

// Checks one file and builds its tree. object() is called for each root in turn, and the object
// count runs on across them; resolve() follows once, when all roots are in place. A fault ends the
// work through fail(), so a tree that comes out has passed every check.
class Checker {
    // Marks, inside an expanded template's component, the fields that the instance's overrides set.
    static constexpr const char* kOuterFields = "$overridden";

public:
    // An empty `templates` function is allowed; a file that uses a template is then refused.
    Checker(std::string file, TemplateSource templates) : file_(std::move(file)), templates_(std::move(templates)) {}

    void object(const json& j, const std::string& ptr, DocObject& out, const DocObject* parent, int depth,
                bool scopeRoot = false) {
        // Children and template expansions both add a level, so this also ends a chain of
        // templates that never reaches a plain object.
        if (depth > 64) fail(file_, ptr, "", "objects are nested more than 64 deep (a template that holds itself?)");
        if (!j.is_object()) fail(file_, ptr, "", "expected an object, found " + typeName(j));
        if (j.contains("template")) {
            // The instance is replaced by the merged JSON, and the same method checks it as if it
            // had been written out in place. When the template's root is itself an instance, the
            // merged JSON still has a "template" key and the next call expands that one in turn.
            const json merged = expandTemplate(j, ptr);
            templateChain_.push_back(j["template"].get<std::string>());
            // The last argument makes the object the root of a new scope, from which paths inside
            // the template are resolved.
            object(merged, ptr, out, parent, depth + 1, true);
            templateChain_.pop_back();
            return;
        }
        // Templates that hold copies of each other multiply: stop before they fill the memory.
        if (++objectCount_ > ContentLibrary::kMaxObjects) {
            std::string why = "the file builds more than " + std::to_string(ContentLibrary::kMaxObjects) + " objects";
            if (!templateChain_.empty()) {
                why += " (through the templates ";
                for (size_t i = 0; i < templateChain_.size(); ++i) why += (i ? " > " : "") + templateChain_[i];
                why += ")";
            }
            fail(file_, ptr, "", why);
        }
        out.pointer = ptr;
        out.parent = parent;
        // A child inherits its parent's scope, and the root of an instance is its own scope. An
        // instance at the top level has a null `outerScope`; one inside another instance has that
        // instance's root.
        out.scope = scopeRoot ? &out : parent ? parent->scope : nullptr;
        out.outerScope = scopeRoot ? (parent ? parent->scope : nullptr) : parent ? parent->outerScope : nullptr;
        // The JSON library's default object type is sorted by key, so "children" and "components"
        // come before "name" whatever the order in the file. Nothing in this loop may count on the
        // name being known already.
        for (const auto& [key, v] : j.items()) {
            const std::string p = ptr + "/" + escapePointer(key);
            if (key == "name") {
                if (!v.is_string() || v.get<std::string>().empty()) fail(file_, p, key, "expected a non-empty text");
                out.name = v.get<std::string>();
                // The slash separates the steps of a path, so an object with one in its name could
                // not be found.
                if (out.name.find('/') != std::string::npos) fail(file_, p, key, "a name cannot hold '/'");
            } else if (key == "tag") {
                if (!v.is_string()) fail(file_, p, key, "expected a text, found " + typeName(v));
                out.tag = v.get<std::string>();
            } else if (key == "layer") {
                if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 31)
                    fail(file_, p, key, "expected an integer from 0 to 31");
                out.layer = v.get<int>();
            } else if (key == "active") {
                if (!v.is_boolean()) fail(file_, p, key, "expected a bool, found " + typeName(v));
                out.active = v.get<bool>();
            } else if (key == "position" || key == "rotation" || key == "scale") {
                Vec3& target = key == "position" ? out.position : key == "rotation" ? out.euler : out.scale;
                // readVec() accepts texts such as "inf", so finiteness needs a test of its own for
                // a transform.
                if (!readVec(v, &target.x, 3) || !isFinite(target))
                    fail(file_, p, key, "expected a list of 3 finite numbers");
            } else if (key == "components") {
                if (!v.is_array()) fail(file_, p, key, "expected a list of components");
                for (size_t i = 0; i < v.size(); ++i)
                    component(v[i], p + "/" + std::to_string(i), out.components.emplace_back());
            } else if (key == "children") {
                if (!v.is_array()) fail(file_, p, key, "expected a list of objects");
                // Sized once, before any child is checked. Adding children one by one could move
                // the earlier ones and leave their own children with dangling parent pointers.
                out.children.resize(v.size());
                for (size_t i = 0; i < v.size(); ++i)
                    object(v[i], p + "/" + std::to_string(i), out.children[i], &out, depth + 1);
            } else {
                // An unknown key is an error and not skipped, so a misspelt field shows up when
                // the file is read.
                fail(file_, p, key, "unknown object field (known: name, tag, layer, active, position, rotation, "
                                    "scale, components, children, template, overrides)");
            }
        }
        // Tested after the loop, since only then is it certain that the key is missing. An
        // instance may take its name from the template.
        if (out.name.empty()) fail(file_, ptr, "name", "every object needs a name");
    }

    // Finds the registered type, then checks each key against that type's fields. References are
    // only checked for their JSON type here; whether their target exists is left to resolve().
    void component(const json& j, const std::string& ptr, DocComponent& out) {
        if (!j.is_object()) fail(file_, ptr, "", "expected a component object, found " + typeName(j));
        out.pointer = ptr;
        const auto t = j.find("type");
        if (t == j.end() || !t->is_string()) fail(file_, ptr, "type", "every component needs a \"type\" text");
        out.type = ComponentRegistry::instance().find(t->get<std::string>());
        if (!out.type) fail(file_, ptr + "/type", "type", "unknown component type '" + t->get<std::string>() + "'");
        for (const auto& [key, v] : j.items()) {
            const std::string p = ptr + "/" + escapePointer(key);
            if (key == "type" || key == kOuterFields) continue;
            if (key == "enabled") {
                if (!v.is_boolean()) fail(file_, p, key, "expected a bool, found " + typeName(v));
                out.enabled = v.get<bool>();
                continue;
            }
            const FieldInfo* f = out.type->field(key);
            if (!f) fail(file_, p, key, "'" + out.type->name() + "' has no field '" + key + "'");
            if (isListKind(f->kind)) {
                if (!v.is_array()) fail(file_, p, key, std::string("expected a list (") + fieldKindName(f->kind) + ")");
                for (size_t i = 0; i < v.size(); ++i) {
                    // List elements are checked one by one, so the message can name the position,
                    // as in "/components/0/Wheels/2".
                    const std::string why = checkScalar(elementKind(f->kind), v[i]);
                    if (!why.empty()) fail(file_, p + "/" + std::to_string(i), key, why);
                }
            } else {
                const std::string why = checkScalar(f->kind, v);
                if (!why.empty()) fail(file_, p, key, why);
            }
            out.values.push_back({f, v, {}, p});
        }
        // Fields set by an instance's overrides were written in the file that holds the instance.
        if (const auto outer = j.find(kOuterFields); outer != j.end())
            for (auto& v : out.values)
                for (const auto& name : *outer)
                    if (name == v.field->name) v.outerScope = true;
    }

    /// Resolves every reference of the tree once all of it exists.
    void resolve(std::vector<DocObject>& roots) {
        // Runs after all the roots are checked, because a path may name an object further down in
        // the file.
        for (auto& r : roots) resolveTree(r, roots);
    }

private:
    /// An instance of a template in place: the template's object with the instance's own keys on top,
    /// its components and children added, and "overrides" {"Path/In/Template": {"Type": {"Field": v}}}
    /// merged into the first component of that type on that object ("" or "." is the root).
    json expandTemplate(const json& j, const std::string& ptr) {
        const json& t = j["template"];
        if (!t.is_string()) fail(file_, ptr + "/template", "template", "expected the resource path of a template");
        if (!templates_) fail(file_, ptr + "/template", "template", "templates can only be used in files of the content folder");
        std::string why;
        const json* base = templates_(t.get<std::string>(), why);
        if (!base) fail(file_, ptr + "/template", "template", why);
        // Works on a copy: `base` points into the library's cache, which other instances of the
        // same template read too.
        json merged = *base;
        for (const auto& [key, v] : j.items()) {
            const std::string p = ptr + "/" + escapePointer(key);
            if (key == "template" || key == "overrides") continue;
            if (key == "components" || key == "children") {
                if (!v.is_array()) fail(file_, p, key, "expected a list");
                // Components and children are appended after the template's own, so a lookup that
                // takes the first match finds the template's before the added ones. Any other key,
                // such as "name" or "position", replaces the template's value.
                json& list = merged[key];
                if (!list.is_array()) list = json::array();
                for (const auto& e : v) list.push_back(e);
            } else {
                merged[key] = v;
            }
        }
        // Applied to the merged JSON, so a path can also reach children and components that this
        // instance adds.
        if (const auto o = j.find("overrides"); o != j.end()) {
            if (!o->is_object()) fail(file_, ptr + "/overrides", "overrides", "expected an object of object paths");
            for (const auto& [path, types] : o->items()) {
                const std::string p = ptr + "/overrides/" + escapePointer(path);
                json* target = &merged;
                std::string_view rest = path;
                // Takes one step of the path at a time: "Hull/Turret" looks for "Hull" among the
                // root's children and then for "Turret" below it. The first child of a name wins.
                // Instances nested in the template are not expanded yet, so they are found by the
                // name written on them and not by the one in their own template.
                while (!rest.empty()) {
                    const size_t slash = rest.find('/');
                    const std::string part(rest.substr(0, slash));
                    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
                    if (part.empty() || part == ".") continue;
                    json* next = nullptr;
                    if (auto c = target->find("children"); c != target->end() && c->is_array())
                        for (auto& child : *c)
                            if (child.is_object() && child.value("name", "") == part) {
                                next = &child;
                                break;
                            }
                    if (!next) fail(file_, p, path, "the template has no object '" + path + "'");
                    target = next;
                }
                if (!types.is_object()) fail(file_, p, path, "expected an object of component types");
                for (const auto& [type, fields] : types.items()) {
                    json* comp = nullptr;
                    if (auto c = target->find("components"); c != target->end() && c->is_array())
                        for (auto& e : *c)
                            if (e.is_object() && e.value("type", "") == type) {
                                comp = &e;
                                break;
                            }
                    if (!comp) fail(file_, p + "/" + escapePointer(type), type, "the object has no component '" + type + "'");
                    if (!fields.is_object()) fail(file_, p + "/" + escapePointer(type), type, "expected an object of fields");
                    // Each field is replaced whole, so a list given here does not extend the
                    // template's list. Its name is noted under the marker key, because a reference
                    // in it was written in the outer file and component() has to flag it for the
                    // outer scope. The first push_back() turns the missing entry into a list.
                    for (const auto& [field, value] : fields.items()) {
                        (*comp)[field] = value;
                        (*comp)[kOuterFields].push_back(field);
                    }
                }
            }
        }
        return merged;
    }

    // Fills `refs` for the reference fields of this object and then of its children. Null elements
    // are stored too, so that index i in `refs` is element i of the JSON list when Builder assigns
    // it.
    void resolveTree(DocObject& o, std::vector<DocObject>& roots) {
        for (auto& c : o.components)
            for (auto& v : c.values) {
                if (!isRefKind(v.field->kind)) continue;
                if (isListKind(v.field->kind)) {
                    for (size_t i = 0; i < v.value.size(); ++i)
                        v.refs.push_back(target(v.value[i], o, roots, v, v.pointer + "/" + std::to_string(i)));
                } else {
                    v.refs.push_back(target(v.value, o, roots, v, v.pointer));
                }
            }
        for (auto& child : o.children) resolveTree(child, roots);
    }

    const DocObject* target(const json& value, const DocObject& self, const std::vector<DocObject>& roots,
                            const DocValue& v, const std::string& ptr) {
        if (value.is_null()) return nullptr;
        const std::string path = value.get<std::string>();
        // A value set by an override is looked up from the scope around the instance; the
        // template's own values are looked up from the instance's root.
        const DocObject* o = findPath(path, self, roots, v.outerScope ? self.outerScope : self.scope);
        if (!o) fail(file_, ptr, v.field->name, "the reference '" + path + "' names no object of this file");
        // Component references need more than an existing object: one of its components must be of
        // the wanted type or derived from it. No component has been built yet, so the type's
        // default instance stands in for the test.
        if (v.field->refType) {
            bool found = false;
            for (const auto& c : o->components)
                if (v.field->refType->isInstance(c.type->defaults())) found = true;
            if (!found)
                fail(file_, ptr, v.field->name,
                     "the object '" + path + "' has no component '" + v.field->refType->name() + "'");
        }
        return o;
    }

    // Turns a path into a node. "." and ".." start at the object that holds the field; any other
    // path starts at the top, which is the instance's root inside a scope and a root of the file
    // outside one. The remaining steps are left to walkPath().
    static const DocObject* findPath(std::string_view path, const DocObject& self, const std::vector<DocObject>& roots,
                                     const DocObject* scope) {
        const DocObject* o = nullptr;
        if (path == "." || path.starts_with("./") || path == ".." || path.starts_with("../")) {
            o = &self;
        } else {
            // A leading slash makes no difference: "/Tank/Hull" and "Tank/Hull" name the same
            // object.
            if (path.starts_with("/")) path.remove_prefix(1);
            const size_t slash = path.find('/');
            const std::string_view top = path.substr(0, slash);
            // With a scope the first step is dropped without being compared. "Tank/Hull" still
            // finds "Hull" in an instance that was renamed to "Enemy".
            if (scope) {
                // Inside a template instance a path starts at the template's root, whatever the
                // instance is called now.
                o = scope;
            } else {
                // When several roots share a name, the first one is taken.
                for (const auto& r : roots)
                    if (r.name == top) {
                        o = &r;
                        break;
                    }
            }
            if (!o) return nullptr;
            path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        }
        return walkPath(
            o, path, [](const DocObject* n) { return n->parent; },
            [](const DocObject* n, std::string_view name) -> const DocObject* {
                for (const auto& c : n->children)
                    if (c.name == name) return &c;
                return nullptr;
            });
    }

    std::string file_;
    TemplateSource templates_;
    size_t objectCount_ = 0;
    std::vector<std::string> templateChain_; // the instances being expanded, outermost first
};

// ---- Building -------------------------------------------------------------------------------------

// The lists of a build, kept for the next build on this thread, so that a shell or an effect made from
// a template in the middle of a battle allocates no lists of its own. A build may start another (a
// component that wakes makes an object), so each depth of building has its own.
struct BuildLists {
    std::vector<std::pair<const DocObject*, GameObject*>> built; // sorted by the first before `fields`
    std::vector<std::pair<const DocComponent*, Component*>> components;
};

// Claims one set of lists for the time of a build and gives it back in the destructor, also when
// the build ends by an exception. Meant as a local variable, so that nested builds end in the
// reverse order of their start. Clearing a vector keeps its memory, which is what the next build
// gains from.
class BuildDepth {
public:
    BuildDepth() {
        // A nested build may add a set here while the outer one still holds a pointer to its own.
        // Adding at the end of a deque leaves the existing elements where they are; a vector could
        // move them.
        if (lists().size() <= depth()) lists().emplace_back();
        // The outermost build takes set 0 and raises the depth to 1, so a build started inside it
        // takes set 1.
        lists_ = &lists()[depth()++];
        lists_->built.clear();
        lists_->components.clear();
    }
    ~BuildDepth() {
        lists_->built.clear();
        lists_->components.clear();
        --depth();
    }
    BuildDepth(const BuildDepth&) = delete;
    BuildDepth& operator=(const BuildDepth&) = delete;
    BuildLists& lists_of() { return *lists_; }

private:
    static std::deque<BuildLists>& lists() {
        thread_local std::deque<BuildLists> kept;
        return kept;
    }
    static size_t& depth() {
        thread_local size_t d = 0;
        return d;
    }
    BuildLists* lists_ = nullptr;
};

// Call object() for every root first and fields() once after that. The references need the
// complete list of built objects, and fields() also sorts that list for the lookup. The lists
// belong to a BuildDepth, which has to outlive this object.
struct Builder {
    Scene& scene;
    std::vector<std::pair<const DocObject*, GameObject*>>& built;
    std::vector<std::pair<const DocComponent*, Component*>>& components;

    explicit Builder(Scene& s, BuildLists& lists) : scene(s), built(lists.built), components(lists.components) {}

    GameObject* builtFrom(const DocObject* d) const {
        // A binary search, correct only after fields() has sorted `built`; during the first pass
        // the list is in order of creation.
        const auto it = std::lower_bound(built.begin(), built.end(), d, [](const auto& e, const DocObject* k) { return e.first < k; });
        if (it == built.end() || it->first != d) throw std::out_of_range("a reference to an object that was not built");
        return it->second;
    }

    // Makes the object with its transform and components, then its children. Fields are not
    // written yet, but each component is noted beside its node for fields().
    GameObject& object(const DocObject& d, GameObject* parent) {
        GameObject& o = scene.createObject(d.name, parent);
        built.emplace_back(&d, &o);
        o.setTag(d.tag);
        o.setLayer(d.layer);
        o.transform().setLocalPosition(d.position);
        o.transform().setLocalRotation(fromEuler(d.euler));
        o.transform().setLocalScale(d.scale);
        o.reserveComponents(d.components.size());
        for (const auto& dc : d.components) {
            Component* c = o.addComponent(*dc.type);
            // A component that could not be added is left out of the list, so its fields are
            // skipped as well.
            if (!c) continue;
            if (!dc.enabled) c->setEnabled(false);
            components.emplace_back(&dc, c);
        }
        for (const auto& child : d.children) object(child, &o);
        if (!d.active) o.setActive(false);
        return o;
    }

    void fields() {
        // Sorting by node address makes each reference a binary search instead of a walk through
        // all the objects.
        std::sort(built.begin(), built.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [dc, c] : components)
            for (const auto& v : dc->values) {
                const FieldInfo& f = *v.field;
                if (isRefKind(f.kind)) {
                    // Empties the list first, so that entries from the component's defaults do not
                    // stay behind; assignRef() then fills it from index 0.
                    if (isListKind(f.kind)) f.access->resize(*c, 0);
                    for (size_t i = 0; i < v.refs.size(); ++i) {
                        GameObject* target = v.refs[i] ? builtFrom(v.refs[i]) : nullptr;
                        void* ptr = target;
                        // A reference to a component takes the first one on the target that fits
                        // the type. A reference to an object has no `refType` and keeps the
                        // GameObject pointer. Null targets are assigned as null.
                        if (target && f.refType) {
                            ptr = nullptr;
                            for (const auto& tc : target->components())
                                if (f.refType->isInstance(*tc)) {
                                    ptr = tc.get();
                                    break;
                                }
                        }
                        f.access->assignRef(*c, ptr, i);
                    }
                } else if (isListKind(f.kind)) {
                    writeList(f, *c, v.value);
                } else {
                    writeScalar(f.kind, f.access->get(*c), v.value);
                }
            }
    }
};

// Sorts out the two file forms. A template file holds one object under "template" and nothing
// else; a scene file may have "scene", "settings" and "objects", each of them optional. Faults
// leave as a Fail, so this has to run inside parseText()'s try block.
std::shared_ptr<ParsedFile> parseJson(const json& root, std::string_view fileName, bool isTemplate,
                                      TemplateSource templates) {
    auto parsed = std::make_shared<ParsedFile>();
    parsed->file = std::string(fileName);
    parsed->isTemplate = isTemplate;
    const std::string file(fileName);
    if (!root.is_object()) fail(file, "", "", "a content file holds one JSON object");
    Checker checker(file, std::move(templates));
    if (isTemplate) {
        for (const auto& [key, v] : root.items())
            if (key != "template") fail(file, "/" + escapePointer(key), key, "unknown template field (known: template)");
        const auto t = root.find("template");
        if (t == root.end()) fail(file, "", "template", "a template file holds its object under \"template\"");
        parsed->roots.resize(1);
        checker.object(*t, "/template", parsed->roots[0], nullptr, 0);
    } else {
        for (const auto& [key, v] : root.items()) {
            const std::string p = "/" + escapePointer(key);
            if (key == "scene") {
                // The text is checked but not stored in the parsed file.
                if (!v.is_string()) fail(file, p, key, "expected a text");
            } else if (key == "settings") {
                if (!v.is_object()) fail(file, p, key, "expected an object");
                parsed->settings = v;
            } else if (key == "objects") {
                if (!v.is_array()) fail(file, p, key, "expected a list of objects");
                // Sized in advance for the same reason as the children: nodes point to each other
                // by address.
                parsed->roots.resize(v.size());
                for (size_t i = 0; i < v.size(); ++i)
                    checker.object(v[i], p + "/" + std::to_string(i), parsed->roots[i], nullptr, 0);
            } else {
                fail(file, p, key, "unknown scene field (known: scene, settings, objects)");
            }
        }
    }
    // One call for the whole file, so a reference in the first root can name an object in the
    // last.
    checker.resolve(parsed->roots);
    return parsed;
}

std::optional<std::string> readFile(const std::filesystem::path& file) {
    // Binary mode keeps the bytes as they are on disk, so the offsets that the parser reports fit
    // the text.
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// ---- ContentLibrary -------------------------------------------------------------------------------

struct ContentLibrary::Cache {
    // A scene read in the background parses its templates on the reading thread while the game may spawn
    // from the same cache; one reader at a time, and a reader may nest (templates inside templates).
    std::recursive_mutex mutex;
    // Keyed by the path as the caller wrote it, so "tanks/light" and "tanks/light.json" are kept
    // as two entries for the same file.
    std::map<std::string, std::shared_ptr<const ParsedFile>, std::less<>> templates;
    // The JSON under each file's "template" key, which Checker needs when it expands an instance;
    // the parsed trees serve for spawning.
    std::map<std::string, json, std::less<>> rawTemplates;
    // The templates being parsed at this moment, used to notice one that contains itself.
    std::set<std::string> reading;
};

ContentLibrary::ContentLibrary(std::filesystem::path root) : root_(std::move(root)), cache_(std::make_unique<Cache>()) {}
ContentLibrary::~ContentLibrary() = default;

// Maps a resource path to a real file under the root, or gives nothing and puts the reason in
// `why` when that is not null. The text is tested first, before the disk is touched, and the
// resolved location is tested again at the end.
std::optional<std::filesystem::path> ContentLibrary::resolve(std::string_view resourcePath, std::string* why) const {
    auto no = [&](std::string reason) -> std::optional<std::filesystem::path> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    if (resourcePath.empty()) return no("the resource path is empty");
    // File functions of the system end a name at a NUL byte, so the file opened could differ from
    // the path that was tested.
    if (resourcePath.find('\0') != std::string_view::npos) return no("the resource path holds a NUL byte");
    const std::filesystem::path rel(resourcePath);
    // Joining an absolute path to the root would drop the root altogether, so such paths are
    // turned away before the join.
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory())
        return no("'" + std::string(resourcePath) + "' is not a path inside the content folder");
    // Refuses every "..", even in a path like "a/../b" that would stay inside.
    for (const auto& part : rel)
        if (part == "..") return no("'" + std::string(resourcePath) + "' leaves the content folder");
    std::error_code ec;
    std::filesystem::path file = root_ / rel;
    // The exact name is tried first, then the name with ".json" added: "tanks/light" finds
    // "tanks/light.json". The ending is appended and does not replace one, so "a.b" becomes
    // "a.b.json".
    if (!std::filesystem::is_regular_file(file, ec)) {
        std::filesystem::path withExt = file;
        withExt += ".json";
        if (!std::filesystem::is_regular_file(withExt, ec))
            return no("'" + std::string(resourcePath) + "' names no file in the content folder");
        file = withExt;
    }
    // Links inside the folder may not lead out of it.
    const auto canonicalRoot = std::filesystem::weakly_canonical(root_, ec);
    const auto canonicalFile = std::filesystem::weakly_canonical(file, ec);
    if (ec) return no("'" + std::string(resourcePath) + "' cannot be read: " + ec.message());
    // With the links resolved, a file outside the root gives a relative path that begins with
    // "..": /data/x seen from /data/content is "../x".
    const auto relToRoot = canonicalFile.lexically_relative(canonicalRoot);
    if (relToRoot.empty() || *relToRoot.begin() == "..")
        return no("'" + std::string(resourcePath) + "' leads out of the content folder");
    return canonicalFile;
}

const std::vector<BuildEntry>& ContentLibrary::buildOrder() {
    if (buildOrder_) return *buildOrder_;
    // Stored empty before anything is read, so a missing or faulty file is reported once and later
    // calls return the empty list.
    buildOrder_.emplace();
    const auto file = root_ / "build_order.json";
    const auto text = readFile(file);
    if (!text) {
        log::warning(file.string() + ": there is no build order; scenes open by file only.");
        return *buildOrder_;
    }
    // Tested before parsing, so that the parser is not handed JSON nested beyond the limit.
    if (jsonTooDeepAt(*text)) {
        log::error(file.string() + ": the JSON is nested more than " + std::to_string(kMaxJsonDepth) + " levels deep.");
        return *buildOrder_;
    }
    // With exceptions switched off, a syntax error gives a discarded value, which is not an object
    // and so falls into the next error branch.
    const json j = json::parse(*text, nullptr, false);
    const auto scenes = j.is_object() ? j.find("scenes") : j.end();
    if (!j.is_object() || scenes == j.end() || !scenes->is_array()) {
        log::error(file.string() + ": field 'scenes': expected a list of {\"name\", \"file\"} entries.");
        return *buildOrder_;
    }
    for (size_t i = 0; i < scenes->size(); ++i) {
        const json& e = (*scenes)[i];
        if (!e.is_object() || !e.contains("name") || !e["name"].is_string() || !e.contains("file") ||
            !e["file"].is_string()) {
            log::error(file.string() + " (/scenes/" + std::to_string(i) + "): expected \"name\" and \"file\" texts.");
            // One bad entry empties the whole list. Leaving out just that entry would shift the
            // index of each scene after it.
            buildOrder_->clear();
            return *buildOrder_;
        }
        buildOrder_->push_back({e["name"].get<std::string>(), e["file"].get<std::string>()});
    }
    return *buildOrder_;
}

int ContentLibrary::buildIndexOf(std::string_view sceneName) {
    const auto& order = buildOrder();
    // The first entry of a name wins; -1 means that the scene is not in the build order, which
    // includes an empty or unreadable one.
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i].name == sceneName) return static_cast<int>(i);
    return -1;
}

// Turns text into a checked tree. Faults in the content come back as null with `error` filled in,
// not as exceptions. Without a `library` the text may not use templates.
std::shared_ptr<const ParsedFile> ContentLibrary::parseText(std::string_view text, std::string_view fileName,
                                                            bool isTemplate, ContentError& error,
                                                            ContentLibrary* library) {
    try {
        if (const auto at = jsonTooDeepAt(text))
            fail(std::string(fileName), lineColumn(text, *at), "",
                 "the JSON is nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
        json root;
        try {
            root = json::parse(text.begin(), text.end());
        } catch (const json::parse_error& e) {
            std::string reason = e.what();
            // The library's message opens with its own tag and position. Both are cut away, as the
            // place is given separately.
            if (auto pos = reason.find("syntax error"); pos != std::string::npos) reason = reason.substr(pos);
            // The parser counts bytes from 1 and lineColumn() from 0, hence the subtraction, with
            // 0 kept as it is. The Fail thrown here is caught by the outer try block.
            fail(std::string(fileName), lineColumn(text, e.byte > 0 ? e.byte - 1 : 0), "", reason);
        }
        TemplateSource templates;
        if (library)
            templates = [library](const std::string& path, std::string& why) { return library->templateJson(path, why); };
        return parseJson(root, fileName, isTemplate, std::move(templates));
    } catch (const Fail& f) {
        error = f.error;
        return nullptr;
    } catch (const std::exception& e) {
        error = {std::string(fileName), "", "", e.what()};
        return nullptr;
    }
}

// Takes a file system path and not a resource path, so resolve() is not applied to it; templates
// inside the scene are still looked up through the library.
std::shared_ptr<const ParsedFile> ContentLibrary::parseScene(const std::filesystem::path& file, ContentError& error) {
    const auto text = readFile(file);
    if (!text) {
        error = {file.string(), "", "", "the file cannot be read"};
        return nullptr;
    }
    return parseText(*text, file.string(), false, error, this);
}

void ContentLibrary::buildScene(Scene& scene, const ParsedFile& parsed) {
    // Systems are configured before the first object exists. One without settings in the file is
    // given "{}", so it is still configured, and a refused setting is only a warning that does not
    // stop the build.
    for (const auto& system : scene.systems()) {
        const std::string_view key = system->settingsKey();
        if (key.empty()) continue;
        const auto it = parsed.settings.find(std::string(key));
        const std::string text = it == parsed.settings.end() ? "{}" : it->dump();
        const std::string why = system->configure(text);
        if (!why.empty()) log::warning(parsed.file + " (/settings/" + std::string(key) + "): " + why);
    }
    // Declared before the builder, which keeps references into these lists.
    BuildDepth depth;
    Builder b(scene, depth.lists_of());
    // The batch stays open until fields() is done, so objects, components and values are all in
    // place when endBatch() is called. The systems hear of the loaded scene after that.
    scene.beginBatch();
    for (const auto& r : parsed.roots) b.object(r, nullptr);
    b.fields();
    scene.endBatch();
    for (const auto& system : scene.systems()) system->sceneLoaded();
}

std::shared_ptr<const ParsedFile> ContentLibrary::loadTemplate(std::string_view resourcePath, ContentError& error) {
    // Parsing a template can come back to this method through templateJson() on the same thread,
    // which is why the mutex has to be recursive. The lock is held during the file read as well,
    // so two threads do not parse the same template twice.
    const std::lock_guard lock(cache_->mutex);
    // Only successes are cached; a template that failed is read again at the next request.
    if (auto it = cache_->templates.find(resourcePath); it != cache_->templates.end()) return it->second;
    std::string why;
    const auto file = resolve(resourcePath, &why);
    if (!file) {
        error = {std::string(resourcePath), "", "", why};
        return nullptr;
    }
    const auto text = readFile(*file);
    if (!text) {
        error = {file->string(), "", "", "the file cannot be read"};
        return nullptr;
    }
    // A template in the middle of being read holds itself, directly or through others.
    if (!cache_->reading.insert(std::string(resourcePath)).second) {
        // Reached when A holds B and B holds A: the second request for A finds it in `reading`.
        // The error makes B fail and then A, and neither is cached.
        error = {file->string(), "", "template", "the template holds itself"};
        return nullptr;
    }
    auto parsed = parseText(*text, file->string(), true, error, this);
    // Done for success and failure alike. An entry left behind would make the next attempt report
    // a loop that is not there.
    cache_->reading.erase(std::string(resourcePath));
    if (parsed) {
        cache_->templates.emplace(std::string(resourcePath), parsed);
        // Both maps are filled together, which templateJson() relies on. The text is parsed a
        // second time because the checked tree does not keep the raw JSON; it has parsed once
        // already, so no syntax error can come up here.
        cache_->rawTemplates.emplace(std::string(resourcePath), json::parse(*text)["template"]);
    }
    return parsed;
}

const json* ContentLibrary::templateJson(const std::string& resourcePath, std::string& why) {
    ContentError error;
    const std::lock_guard lock(cache_->mutex);
    // Called for its effect on the cache: after a success the raw JSON is there as well.
    if (!loadTemplate(resourcePath, error)) {
        why = error.message();
        return nullptr;
    }
    // Entries are never removed, so the pointer stays good after the lock is let go.
    return &cache_->rawTemplates.at(resourcePath);
}

// Builds a template's one root below `parent`, which may be null for a top-level object. The
// parsed file is only read, so the same one can be used for any number of copies.
GameObject* ContentLibrary::instantiate(Scene& scene, const ParsedFile& parsed, const Vec3& position,
                                        const Quat& rotation, GameObject* parent) {
    if (parsed.roots.empty()) return nullptr;
    BuildDepth depth;
    Builder b(scene, depth.lists_of());
    scene.beginBatch();
    GameObject& root = b.object(parsed.roots[0], parent);
    // Replaces the position and rotation written in the template while its scale stays. It comes
    // before endBatch(), so the object is already in place when the batch ends.
    root.transform().setPose(position, rotation);
    b.fields();
    scene.endBatch();
    return &root;
}

// Loads the template, from the cache when it can, and builds it. A failure is logged on each call
// and gives null, so callers have to test the result.
GameObject* ContentLibrary::instantiate(Scene& scene, std::string_view resourcePath, const Vec3& position,
                                        const Quat& rotation, GameObject* parent) {
    ContentError error;
    const auto parsed = loadTemplate(resourcePath, error);
    if (!parsed) {
        log::error(error.message());
        return nullptr;
    }
    return instantiate(scene, *parsed, position, rotation, parent);
}

std::string ContentLibrary::dumpState(const Scene& scene) {
    // Ordered, so that a dump reads path first and two dumps compare line by line.
    using ojson = nlohmann::ordered_json;
    ojson objects = ojson::array();
    // Writes one entry per object with all the registered fields of its components, also those
    // still at their defaults, so two dumps of the same scene layout have the same lines to
    // compare.
    scene.forEachObject([&](GameObject& o) {
        ojson comps = ojson::array();
        for (const auto& c : o.components()) {
            ojson fields = ojson::object();
            // fieldJson() returns the sorted JSON type; going through text turns it into the
            // ordered type used for the dump.
            for (const auto& f : c->type().fields()) fields[f.name] = ojson::parse(fieldJson(f, *c).dump());
            comps.push_back({{"type", c->type().name()}, {"enabled", c->enabled()}, {"fields", fields}});
        }
        const Vec3 p = o.transform().position();
        const Vec3 e = o.transform().eulerAngles();
        objects.push_back({{"path", o.path()},
                           {"name", o.name()},
                           {"tag", o.tag()},
                           {"layer", o.layer()},
                           {"active", o.activeSelf()},
                           {"activeInHierarchy", o.activeInHierarchy()},
                           {"position", ojson::parse(vecJson(&p.x, 3).dump())},
                           {"euler", ojson::parse(vecJson(&e.x, 3).dump())},
                           {"components", comps}});
    });
    const Time& t = scene.engine().time();
    ojson root = {{"scene", scene.name()},
                  {"buildIndex", scene.buildIndex()},
                  {"frame", t.frameCount},
                  {"time", t.time},
                  {"timeScale", t.timeScale},
                  {"objects", objects}};
    return root.dump(2);
}

} // namespace platform
