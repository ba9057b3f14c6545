#pragma once
// Copies of scene objects made at run time from another object of the scene, as a template is
// instantiated from a file: the same name, tag, layer, active flag and local pose, every component
// with its described fields and enabled flag, and the children below, copied the same way. Working
// state that a component does not describe starts afresh. References keep pointing where the
// original's do.

namespace platform {

class GameObject;

/// A copy of `source` under `parent` (or at the top level), woken once the whole copy exists.
GameObject& copyObject(GameObject& source, GameObject* parent);

} // namespace platform
