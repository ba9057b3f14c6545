/*
 * Interns names as numbers: a new name gets its position in a growing deque as its id, starting at
 * 0, and a hash map leads from the text back to that id.
 */
#include "platform/core/Message.h"

#include <deque>
#include <string>
#include <unordered_map>

namespace platform {
namespace {

// Lets the map be searched with a string_view, without building a std::string.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Names {
    std::unordered_map<std::string, int32_t, StringHash, std::equal_to<>> ids;
    std::deque<std::string> names; // stable storage for the views handed out
};

Names& names() {
    static Names n;
    return n;
}

} // namespace

MessageId messageId(std::string_view name) {
    Names& n = names();
    if (auto it = n.ids.find(name); it != n.ids.end()) return {it->second};
    const auto id = static_cast<int32_t>(n.names.size());
    n.names.emplace_back(name);
    n.ids.emplace(n.names.back(), id);
    return {id};
}

std::string_view messageName(MessageId id) {
    const Names& n = names();
    // The default id, -1, and ids not handed out give an empty view.
    if (id.value < 0 || static_cast<size_t>(id.value) >= n.names.size()) return {};
    return n.names[static_cast<size_t>(id.value)];
}

} // namespace platform
