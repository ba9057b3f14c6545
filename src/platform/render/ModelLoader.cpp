#include "platform/render/ModelLoader.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <map>
#include <utility>

namespace platform {

namespace {

void addNode(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, MeshData& out) {
    const aiMatrix4x4 m = parent * node.mTransformation;
    aiMatrix3x3 n(m);
    n.Inverse().Transpose();
    for (unsigned k = 0; k < node.mNumMeshes; ++k) {
        const aiMesh& mesh = *scene.mMeshes[node.mMeshes[k]];
        const auto base = static_cast<uint32_t>(out.vertices.size());
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            const aiVector3D p = m * mesh.mVertices[v];
            aiVector3D normal = mesh.HasNormals() ? n * mesh.mNormals[v] : aiVector3D(0, 1, 0);
            normal.NormalizeSafe();
            const aiVector3D uv = mesh.HasTextureCoords(0) ? mesh.mTextureCoords[0][v] : aiVector3D(0, 0, 0);
            // Files are right-handed with +Y up and +Z forward (glTF's frame, and what tools write to
            // OBJ); the mirror of x turns that into the game's left-handed frame, right along +X.
            out.vertices.push_back({Vec3(-p.x, p.y, p.z), Vec3(-normal.x, normal.y, normal.z), Vec2(uv.x, 1.0f - uv.y)});
        }
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices != 3) continue; // points and lines draw nothing
            for (unsigned i = 0; i < 3; ++i) out.indices.push_back(base + face.mIndices[i]);
        }
    }
    for (unsigned c = 0; c < node.mNumChildren; ++c) addNode(scene, *node.mChildren[c], m, out);
}

} // namespace

std::shared_ptr<const MeshData> loadModel(const std::filesystem::path& file, std::string* why) {
    // Read once a run; the game thread is the only caller.
    static std::map<std::string, std::shared_ptr<const MeshData>> cache;
    const std::string key = file.string();
    if (auto it = cache.find(key); it != cache.end()) {
        if (!it->second && why) *why = "it could not be read before";
        return it->second;
    }
    std::shared_ptr<const MeshData> result;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        if (why) *why = "no such file";
    } else {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(
            key, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals | aiProcess_SortByPType);
        if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
            if (why) *why = importer.GetErrorString()[0] ? importer.GetErrorString() : "the file is incomplete";
        } else {
            auto data = std::make_shared<MeshData>();
            addNode(*scene, *scene->mRootNode, aiMatrix4x4(), *data);
            if (data->indices.empty()) {
                if (why) *why = "it holds no triangles";
            } else {
                data->boundsMin = data->boundsMax = data->vertices.front().position;
                for (const MeshVertex& v : data->vertices) {
                    data->boundsMin = glm::min(data->boundsMin, v.position);
                    data->boundsMax = glm::max(data->boundsMax, v.position);
                }
                // The mirror turned the winding over; face every triangle the way its normals point.
                orientTriangles(*data);
                result = std::move(data);
            }
        }
    }
    cache.emplace(key, result);
    return result;
}

} // namespace platform
