#pragma once

#include "platform/core/Component.h"

namespace Morvane::Drokka {

class Tank_ID_Control_CS;

/// A stand-in chase view until the tanks carry their own cameras: every frame the camera on this
/// object eases to a point behind and above the current tank's main body, along its heading, and
/// looks at the body. With no current tank it stays where it is.
class Follow_Camera_CS : public platform::Component {
public:
    float Distance = 13.0f;      // Behind the body, along its heading. [Units: m] [Limits: >= 0]
    float Height = 5.5f;         // Above the body. [Units: m]
    float Look_Height = 1.2f;    // Aim point above the body. [Units: m]
    float Follow_Rate = 4.0f;    // Share of the remaining gap closed per second; 0 snaps. [Units: 1/s] [Limits: >= 0]

    static void describe(platform::TypeInfo<Follow_Camera_CS>& t);

private:
    void lateUpdate() override;
    platform::Transform* currentBody();

    platform::Ref<Tank_ID_Control_CS> lastTank;
    platform::Ref<platform::GameObject> lastBody;
    bool placed = false;
};

} // namespace Morvane::Drokka
