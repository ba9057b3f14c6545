#pragma once
// Mesh files made elsewhere (glTF 2.0 .gltf/.glb, OBJ and the other formats the mesh library reads):
// every mesh of the file with its node transforms applied, as one triangle list in the file's units,
// which the game takes as metres in its own frame (X right, Y up, Z forward). A file is read once a
// run; renderers of the same file share the data.

#include "platform/render/Mesh.h"

#include <filesystem>
#include <memory>
#include <string>

namespace platform {

/// The triangles of a mesh file, or null with the reason in `why` (a missing, unreadable or broken
/// file, or one without triangles).
std::shared_ptr<const MeshData> loadModel(const std::filesystem::path& file, std::string* why);

} // namespace platform
