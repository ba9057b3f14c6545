#pragma once

#include "platform/core/Component.h"

#include <string>
#include <vector>

namespace Morvane::Drokka {

class MainBody_Setting_CS;

/// Bends a scrolling track's mesh up and down with the road wheels it runs under, while the tank is
/// on screen: every frame it starts from the undeformed vertices prepared when the tank was built and
/// raises the vertices listed for each road wheel by how far that wheel has risen since then.
///
/// Each entry of `Movable_Vertices_List` is one road wheel's vertex indices, written as one text of
/// numbers separated by spaces ("12 13 14 15"), as the content format has no list of lists.
class Track_Deform_CS : public platform::Component {
public:
    int Anchor_Num = 0;                                       // Road wheels that bend the track.
    std::vector<platform::Ref<platform::GameObject>> Anchor_Array; // The road wheels.
    std::vector<float> Initial_Pos_Array;                     // Each wheel's local x when prepared. [Units: m]
    std::vector<platform::Vec3> Initial_Vertices;             // The undeformed mesh, in its vertex order.
    std::vector<std::string> Movable_Vertices_List;           // Per wheel: the indices of the vertices it moves.
    bool Is_Prepared = false;                                 // The lists were filled when the tank was built.
    std::vector<float> Width_Array, Height_Array;             // The wheels' boxes in the design tools only. [Units: m]

    static void describe(platform::TypeInfo<Track_Deform_CS>& t);

    void Get_MainScript(MainBody_Setting_CS* script);

private:
    void start() override;
    void update() override;

    platform::Ref<platform::Component> thisMesh; // the MeshRenderer on this object
    platform::Ref<MainBody_Setting_CS> mainScript;
    std::vector<std::vector<int>> movable;       // Movable_Vertices_List read once
    std::vector<platform::Vec3> vertices;        // this frame's copy, kept between frames
};

} // namespace Morvane::Drokka
