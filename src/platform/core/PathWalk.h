#pragma once
// Walks a path of object names ("Body/Turret", "../Wheel", "./Gun") from a start node, for scene
// objects and for the loader's parsed files alike.

#include <string_view>

namespace platform {

/// `parentOf(node)` gives the parent or null; `childNamed(node, name)` the first child of that name or
/// null. Empty parts and "." stay, ".." goes up. Null when the path leaves the tree or names nothing.
template <class Node, class Parent, class Child>
Node* walkPath(Node* node, std::string_view path, Parent parentOf, Child childNamed) {
    while (node && !path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        node = part == ".." ? parentOf(node) : childNamed(node, part);
    }
    return node;
}

} // namespace platform
