/*
 * Bends the track mesh by rebuilding its vertex positions in each frame in which the tank is
 * visible. start() turns the text lists into `movable` once; update() copies the undeformed mesh
 * into `vertices`, shifts the listed ones and hands the result to the mesh renderer. The main
 * script arrives through the Get_MainScript handler, and until then update() does nothing.
 */
#include "mobility/Track_Deform_CS.h"

#include "framework/MainBody_Setting_CS.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/render/MeshRenderer.h"

#include <sstream>

namespace Morvane::Drokka {

using namespace platform;

void Track_Deform_CS::describe(TypeInfo<Track_Deform_CS>& t) {
    t.field("Anchor_Num", &Track_Deform_CS::Anchor_Num, "Road wheels that bend the track.");
    t.field("Anchor_Array", &Track_Deform_CS::Anchor_Array, "The road wheels.");
    t.field("Initial_Pos_Array", &Track_Deform_CS::Initial_Pos_Array, "Each wheel's local x when prepared. [Units: m]");
    t.field("Initial_Vertices", &Track_Deform_CS::Initial_Vertices, "The undeformed mesh, in its vertex order.");
    t.field("Movable_Vertices_List", &Track_Deform_CS::Movable_Vertices_List,
            "Per wheel: the indices of the vertices it moves, as numbers separated by spaces.");
    t.field("Is_Prepared", &Track_Deform_CS::Is_Prepared, "The lists were filled when the tank was built.");
    t.field("Width_Array", &Track_Deform_CS::Width_Array, "Design tools only. [Units: m]");
    t.field("Height_Array", &Track_Deform_CS::Height_Array, "Design tools only. [Units: m]");
    t.handler("Get_MainScript", &Track_Deform_CS::Get_MainScript);
}

void Track_Deform_CS::Get_MainScript(MainBody_Setting_CS* script) { mainScript.reset(script); }

void Track_Deform_CS::start() {
    thisMesh.reset(gameObject().getComponent<MeshRenderer>());
    for (const auto& anchor : Anchor_Array)
        if (!anchor) {
            log::error("Anchor Wheel is not assigned in " + gameObject().name());
            // update() tests removalPending(), so a component given up here does not go on to use
            // the missing wheel.
            scene().remove(*this);
            return;
        }
    for (const std::string& list : Movable_Vertices_List) {
        std::istringstream in(list);
        // An empty text still adds an entry, which keeps `movable[i]` in step with
        // `Anchor_Array[i]`.
        std::vector<int>& indices = movable.emplace_back();
        // Reading ends at the first text that is no integer: "12 13 x 15" gives 12 and 13.
        for (int i; in >> i;) indices.push_back(i);
    }
    vertices.reserve(Initial_Vertices.size());
}

void Track_Deform_CS::update() {
    const MainBody_Setting_CS* main = mainScript.get();
    auto* mesh = static_cast<MeshRenderer*>(thisMesh.get());
    if (removalPending() || !main || !main->Visible_Flag || !mesh) return;
    // Starting from the undeformed copy keeps the offsets from adding up over the frames.
    vertices.assign(Initial_Vertices.begin(), Initial_Vertices.end());
    // The shortest list sets the count, so no index runs past the others.
    const size_t anchors = std::min({Anchor_Array.size(), Initial_Pos_Array.size(), movable.size()});
    for (size_t i = 0; i < anchors; ++i) {
        // A wheel prepared at x 0.25 and now at 0.30 raises its vertices' y by 0.05; a vertex
        // listed for two wheels gets both offsets.
        const float d = Anchor_Array[i]->transform().localPosition().x - Initial_Pos_Array[i];
        for (int v : movable[i])
            if (v >= 0 && static_cast<size_t>(v) < vertices.size()) vertices[static_cast<size_t>(v)].y += d;
    }
    mesh->setVertexPositions(vertices);
}

TANKS_REGISTER_COMPONENT(Track_Deform_CS)

} // namespace Morvane::Drokka
