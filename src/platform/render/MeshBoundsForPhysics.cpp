// Lets a box collider added to a meshed object fit the mesh.

#include "platform/physics/Collider.h"
#include "platform/render/MeshBounds.h"

namespace platform {
namespace {
[[maybe_unused]] const bool registered = (setMeshBoundsProvider(&meshLocalBounds), true);
} // namespace
} // namespace platform
