/*
 * Joins a shape described by fields to a material and to a loaded model file. Waking checks the
 * fields, loads the model and makes the material; faults are logged and the component stays in
 * use, drawing nothing or with gaps filled. Shape questions go through meshDesc(), which is put
 * together anew from the fields each time, so changes to them take effect at once. The material is
 * different: it copies its fields once and is changed through material() afterwards. worldBounds()
 * keeps its results and compares what they came from before using them again.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/MeshBounds.h"
#include "platform/render/ModelLoader.h"

namespace platform {

void MeshRenderer::describe(TypeInfo<MeshRenderer>& t) {
    t.field("Mesh", &MeshRenderer::Mesh, "\"box\", \"cylinder\", \"sphere\", \"plane\", \"heightfield\"; empty draws nothing.");
    t.field("Model", &MeshRenderer::Model,
            "With Mesh \"model\": resource path of a mesh file (glTF 2.0 .gltf/.glb or OBJ), right-handed, +Y up, +Z forward.");
    t.field("Size", &MeshRenderer::Size, "Full extents along local x, y, z. [Units: m]");
    t.field("Center", &MeshRenderer::Center, "Offset of the mesh from the object's origin. [Units: m]");
    t.field("Segments", &MeshRenderer::Segments, "Segments around round shapes. [Limits: >= 3]");
    t.field("Height_Resolution", &MeshRenderer::Height_Resolution, "Height fields: samples along each side. [Limits: >= 2]");
    t.field("Heights", &MeshRenderer::Heights, "Height fields: samples row by row along z, scaled by Size y.");
    t.field("Color", &MeshRenderer::Color_, "Material colour, multiplied with the texture.");
    t.field("Texture", &MeshRenderer::Texture, "Resource path of the main texture; empty: the colour alone.");
    t.field("Texture_Offset", &MeshRenderer::Texture_Offset, "Offset of the main texture (slot \"_MainTex\").");
    t.field("Texture_Scale", &MeshRenderer::Texture_Scale, "Repeats of the main texture across the mesh.");
    t.field("Splat_Map", &MeshRenderer::Splat_Map,
            "Resource path of a weight map stretched once over the mesh: red, green and blue weigh Splat_Textures 0 to 2 "
            "against the main texture; empty: the main texture alone.");
    t.field("Splat_Textures", &MeshRenderer::Splat_Textures,
            "Up to three textures that the Splat_Map's red, green and blue lay over the main texture.");
    describeRenderer(t);
}

void MeshRenderer::awake() {
    bool known = true;
    // Asked only for `known`: an empty Mesh is a valid way to draw nothing and is not reported.
    meshKindFromName(Mesh, &known);
    if (!known)
        log::error("MeshRenderer on '" + gameObject().path() + "': unknown Mesh \"" + Mesh +
                   "\" (known: box, cylinder, sphere, plane, heightfield, model); it draws nothing.");
    if (meshKind() == MeshKind::Model) {
        std::string why;
        if (Model.empty()) why = "no Model is given";
        else if (auto file = engine().content().resolve(Model, &why)) model_ = loadModel(*file, &why);
        if (!model_)
            log::error("MeshRenderer on '" + gameObject().path() + "': the mesh file '" + Model + "' cannot be loaded (" +
                       why + "); it draws nothing.");
    }
    // The test for less than 2 comes first, so a negative resolution is never converted to an
    // unsigned count. A resolution of 3 needs 9 samples.
    if (meshKind() == MeshKind::HeightField &&
        (Height_Resolution < 2 || Heights.size() != static_cast<size_t>(Height_Resolution) * static_cast<size_t>(Height_Resolution)))
        log::error("MeshRenderer on '" + gameObject().path() + "': Heights must hold Height_Resolution² (" +
                   std::to_string(Height_Resolution) + "²) samples, it has " + std::to_string(Heights.size()) +
                   "; missing samples are 0.");
    if (Splat_Textures.size() > 3)
        log::warning("MeshRenderer on '" + gameObject().path() + "': Splat_Textures holds " +
                     std::to_string(Splat_Textures.size()) + " textures; the weight map has three channels, the rest are not drawn.");
    // Makes the material now, from the fields as loaded. One set earlier through
    // setSharedMaterial() is kept.
    material();
}

const std::shared_ptr<Material>& MeshRenderer::sharedMaterial() {
    if (!material_) {
        material_ = std::allocate_shared<Material>(PoolAllocator<Material>()); // a shell has one of its own
        material_->color = Color_;
        material_->mainTexture = Texture;
        material_->mainTextureScale = Texture_Scale;
        material_->setTextureOffset(Material::mainTextureSlot, Texture_Offset);
    }
    return material_;
}

// Never null, but possibly shared: a change made through it shows on every renderer holding the
// same material.
Material& MeshRenderer::material() { return *sharedMaterial(); }

void MeshRenderer::setSharedMaterial(std::shared_ptr<Material> material) {
    // Null is ignored, which keeps the present material. If none was made yet, the one given here
    // takes the place of the one from the fields.
    if (material) material_ = std::move(material);
}

MeshDesc MeshRenderer::meshDesc() const {
    MeshDesc d;
    d.kind = meshKind();
    d.size = Size;
    d.center = Center;
    d.segments = Segments;
    d.resolution = Height_Resolution;
    // The pointers to the heights and the model are borrowed: the description must not outlive
    // this component, and one taken before the first setVertexPositions() still points at the
    // model as loaded.
    d.heights = &Heights;
    d.model = model_.get();
    return d;
}

bool MeshRenderer::setVertexPositions(const std::vector<Vec3>& positions) {
    if (!model_ || positions.size() != model_->vertices.size()) return false;
    // The loaded data is const and may have other holders, so the first call copies it. model_
    // then points at the copy too, and meshDesc() and modelVertices() see the moved vertices.
    if (!ownMesh_) {
        ownMesh_ = std::make_shared<MeshData>(*model_);
        model_ = ownMesh_;
    }
    for (size_t i = 0; i < positions.size(); ++i) ownMesh_->vertices[i].position = positions[i];
    // Raised only after the vertices are written, and not by a refused call, so a new number means
    // new positions.
    ++vertexVersion_;
    return true;
}

bool MeshRenderer::localBounds(Vec3& lo, Vec3& hi) const { return meshBounds(meshDesc(), lo, hi); }

// Works in two stages: the local box is redone when the shape changed, the world box when the
// local box or the transform did. Although const, it writes the memo, so two threads must not call
// it for one renderer at once.
bool MeshRenderer::worldBounds(Vec3& lo, Vec3& hi) const {
    BoundsMemo& m = boundsMemo_;
    const MeshData* model = model_.get();
    // A height field's bounds follow its samples, which are not worth comparing: they are taken afresh.
    if (!m.valid || m.mesh != Mesh || m.kind == MeshKind::HeightField || m.size != Size || m.center != Center ||
        m.model != model || (model && (m.modelMin != model->boundsMin || m.modelMax != model->boundsMax))) {
        Vec3 a, b;
        // For a height field this runs on every call, yet an unchanged local box still saves the
        // transformation below.
        const bool found = localBounds(a, b);
        // New local bounds move the world ones only when they differ.
        if (!m.valid || found != m.found || (found && (a != m.localLo || b != m.localHi))) m.worldValid = false;
        m.valid = true;
        m.found = found;
        m.localLo = a;
        m.localHi = b;
        // The name is looked up again only when it changed. At the start the memo holds "" and
        // None, which already belong together.
        if (m.mesh != Mesh) {
            m.mesh = Mesh;
            m.kind = meshKind();
        }
        m.size = Size;
        m.center = Center;
        m.model = model;
        // The model's bounds are kept beside its address, so that a change of them in the same
        // data is noticed as well.
        if (model) {
            m.modelMin = model->boundsMin;
            m.modelMax = model->boundsMax;
        }
    }
    if (!m.found) return false;
    // A moved object has a new version while its local box stays valid, so only the transformation
    // is repeated.
    const uint64_t version = transform().worldVersion();
    if (!m.worldValid || m.worldVersion != version) {
        transformBounds(transform().localToWorld(), m.localLo, m.localHi, m.lo, m.hi);
        m.worldValid = true;
        m.worldVersion = version;
    }
    lo = m.lo;
    hi = m.hi;
    return true;
}

// Leaves both outputs untouched on false. The centre is that of the box, not the Center field: a
// height field 40 m long with Center 0 gives 20 along x.
bool meshLocalBounds(const GameObject& object, Vec3& centre, Vec3& size) {
    const auto* r = object.getComponent<MeshRenderer>();
    Vec3 lo, hi;
    if (!r || !r->localBounds(lo, hi)) return false;
    centre = (lo + hi) * 0.5f;
    size = hi - lo;
    return true;
}

TANKS_REGISTER_COMPONENT(MeshRenderer)

} // namespace platform
