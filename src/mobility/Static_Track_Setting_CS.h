#pragma once

#include "platform/core/Component.h"

#include <string>

namespace Morvane::Drokka {

/// On each piece of a physical track belt while a tank is being built: finds the piece's neighbours
/// from the names ("TrackBelt_L_" and the like, a 12-character prefix and the 1-based index), notes the
/// road wheel the settled piece rests on from its contacts, and on `Set_Static_Track_Value` turns the
/// piece into a static track piece. The running game never calls the conversion.
class Static_Track_Setting_CS : public platform::Component {
public:
    static void describe(platform::TypeInfo<Static_Track_Setting_CS>& t);

    /// Adds a disabled Static_Track_CS with this piece's neighbours and anchor, and strips the piece
    /// of its physics, damage, stabiliser and children.
    void Set_Static_Track_Value();

    platform::GameObject* frontForTests() const { return frontTransform.get(); }
    platform::GameObject* rearForTests() const { return rearTransform.get(); }
    int typeForTests() const { return type; }
    const std::string& anchorNameForTests() const { return anchorName; }

private:
    void start() override;
    void onCollisionStay(const platform::Collision& collision) override;
    void onCollisionExit(const platform::Collision& collision) override;

    platform::Ref<platform::GameObject> frontTransform, rearTransform;
    int type = 0;
    std::string anchorName, anchorParentName;
};

} // namespace Morvane::Drokka
