#pragma once
// A primitive mesh drawn with a material. One component holds both the shape and the surface, so that
// scene files stay short:
//
//     { "type": "MeshRenderer", "Mesh": "box", "Size": [2, 1, 4], "Texture": "textures/camo_green.png" }
//
// The material fields give the material when the component wakes; at run time change it through
// material(), which renderers can share (setSharedMaterial).

#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class MeshRenderer : public Renderer {
public:
    std::string Mesh;                 ///< "box", "cylinder", "sphere", "plane", "heightfield", "model"; empty draws nothing.
    std::string Model;                ///< "model": resource path of a mesh file (glTF 2.0 .gltf/.glb, OBJ), right-handed, +Y up, +Z forward.
    Vec3 Size{1, 1, 1};               ///< Full extents along local x, y, z (height fields: y scales the samples; models: scale of the file). [Units: m]
    Vec3 Center{0, 0, 0};             ///< Offset of the mesh from the object's origin, in local axes. [Units: m]
    int Segments = 24;                ///< Segments around round shapes. [Limits: >= 3]
    int Height_Resolution = 0;        ///< Height fields: samples along each side. [Limits: >= 2]
    std::vector<float> Heights;       ///< Height fields: Height_Resolution² samples, row by row along z; sample (0, 0) at the origin.
    Color Color_{1, 1, 1, 1};         ///< Material colour, multiplied with the texture. Named "Color" in files.
    std::string Texture;              ///< Resource path of the main texture; empty: the colour alone.
    Vec2 Texture_Offset{0, 0};        ///< Offset of the main texture ("_MainTex" slot) in texture units.
    Vec2 Texture_Scale{1, 1};         ///< Repeats of the main texture across the mesh.
    /// Ground that changes across one mesh: a weight map stretched once over the mesh (height fields:
    /// over the whole field) whose red, green and blue say how much of Splat_Textures[0], [1] and [2]
    /// covers each spot (sharpened about 0.5, so that a coarse map draws crisp edges); the main texture
    /// takes the rest. Empty: the main texture alone.
    std::string Splat_Map;
    std::vector<std::string> Splat_Textures; ///< Up to three textures, tiled as the main texture is.

    static void describe(TypeInfo<MeshRenderer>& t);

    /// This renderer's material (made from the fields on first use).
    Material& material();
    const std::shared_ptr<Material>& sharedMaterial();
    void setSharedMaterial(std::shared_ptr<Material> material);

    /// The shape as the mesh builder takes it; `heights` points into this component.
    MeshDesc meshDesc() const;
    MeshKind meshKind() const { return meshKindFromName(Mesh); }
    /// Local bounds of the mesh (in the object's unscaled local frame). False without a mesh.
    bool localBounds(Vec3& boundsMin, Vec3& boundsMax) const;
    bool worldBounds(Vec3& boundsMin, Vec3& boundsMax) const override;

    /// The vertices of a "model" mesh in the file's order (null without a loaded file).
    const std::vector<MeshVertex>* modelVertices() const { return model_ ? &model_->vertices : nullptr; }
    /// Moves the vertices of this renderer's own copy of its model, made on the first call; false when
    /// there is no model or the count differs. Normals stay those of the file.
    bool setVertexPositions(const std::vector<Vec3>& positions);
    /// Grows with every change of the renderer's own vertices, so that the drawing layer uploads them.
    uint64_t vertexVersion() const { return vertexVersion_; }
    bool hasOwnMesh() const { return ownMesh_ != nullptr; }

    /// The drawing layer's memo of what it made of this renderer, so that a frame finds the mesh and
    /// the texture without building a key or a path. Nothing else reads it.
    struct DrawMemo {
        uint64_t generation = 0;    // the drawing layer's mesh generation it was taken in
        MeshKey key;
        const void* mesh = nullptr;
        std::string texturePath;
        unsigned texture = 0;
        uint64_t vertexVersion = 0;
        // The coarser shapes of levels 1 and 2, taken in `coarseGeneration`.
        uint64_t coarseGeneration = 0;
        MeshKey coarseKey[2];
        const void* coarseMesh[2] = {nullptr, nullptr};
    };
    mutable DrawMemo drawMemo;

private:
    void awake() override;

    std::shared_ptr<Material> material_;
    std::shared_ptr<const MeshData> model_;
    std::shared_ptr<MeshData> ownMesh_;
    uint64_t vertexVersion_ = 0;
    // The bounds as last computed and what they were computed from: the visibility pass asks for
    // every renderer's bounds every frame, most renderers neither move nor change, and those that
    // move (the parts of a driving tank) keep their mesh: the local box is kept apart from the world one.
    struct BoundsMemo {
        bool valid = false;
        bool found = false;
        std::string mesh;
        MeshKind kind = MeshKind::None;
        Vec3 size{0.0f}, center{0.0f};
        const MeshData* model = nullptr;
        Vec3 modelMin{0.0f}, modelMax{0.0f};
        Vec3 localLo{0.0f}, localHi{0.0f};
        bool worldValid = false;
        uint64_t worldVersion = 0;
        Vec3 lo{0.0f}, hi{0.0f};
    };
    mutable BoundsMemo boundsMemo_;
};

} // namespace platform
