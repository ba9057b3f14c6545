#pragma once
// The local bounds of the mesh an object draws, for modules that fit shapes to it (a box collider added
// to a meshed object fits the mesh by default). Kept apart from the renderer's header so that callers
// need nothing else of the drawing layer.

#include "platform/core/Math.h"

namespace platform {

class GameObject;

/// The centre and full size of the mesh of the object's MeshRenderer, in the object's local frame
/// (before its scale). False when the object draws no mesh.
bool meshLocalBounds(const GameObject& object, Vec3& centre, Vec3& size);

} // namespace platform
