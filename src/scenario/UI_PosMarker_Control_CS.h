#pragma once

#include "framework/TankProp.h"
#include "platform/core/Component.h"

namespace platform {
class Image;
class RectTransform;
} // namespace platform

namespace Morvane::Drokka {

/// An arrow on the screen layer that marks where one tank is: along the top edge, pointing down at
/// it, while the tank is in view; on the left or right edge, pointing out, while it is not (higher up
/// the farther it is). Friends are blue, foes red; an AI that has lost or not yet found its target
/// dims its arrow. The tank identities copy one template marker into one marker per tank.
class UI_PosMarker_Control_CS : public platform::Component {
public:
    bool Show_All = false;                   // Also show hostile AI tanks that have locked on to nothing.
    platform::Color Friend_Color{0, 0, 1, 1};
    platform::Color Hostile_Color{1, 0, 0, 1};
    float Upper_Offset = 14.0f;              // An in-view marker's distance below the top edge, in layer pixels. [Units: px]
    float Side_Offset = 28.0f;               // An edge marker's distance from the side, in layer pixels. [Units: px]

    static void describe(platform::TypeInfo<UI_PosMarker_Control_CS>& t);

    /// Makes this marker (or, when it already serves a tank, a copy of it) mark the given tank.
    void Create_PosMarker(const TankPropPtr& storedTankProp);

    const TankPropPtr& tankForTests() const { return tankProp; }

private:
    void awake() override;
    void lateUpdate() override;
    /// Shows or hides the image and picks its colour; false when the marker is left as it was.
    bool decideLook();
    void place();

    TankPropPtr tankProp;
    platform::Ref<platform::RectTransform> thisTransform;
    platform::Ref<platform::Image> thisImage;
    float leftRot = -90.0f;   // the resting arrow (pointing down) turned to point left
    float rightRot = 90.0f;   // and to point right
};

} // namespace Morvane::Drokka
