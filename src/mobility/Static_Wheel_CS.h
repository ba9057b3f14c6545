#pragma once

#include "platform/core/Component.h"

namespace Morvane::Drokka {

class MainBody_Setting_CS;
class Static_Track_CS;
class Track_Scroll_CS;

/// A wheel without physics (a sprocket, idler or return roller drawn over the track) that turns with
/// the track it sits in: from a static track's per-frame turn of the reference wheel of its side, or
/// from a scrolling track's reference wheel, scaled by the ratio of the radii so that its rim keeps
/// pace with the track. Only while the tank is on screen.
class Static_Wheel_CS : public platform::Component {
public:
    float Radius_Offset = 0.0f; // Added to this wheel's mesh radius. [Units: m]

    static void describe(platform::TypeInfo<Static_Wheel_CS>& t);

    void Get_MainScript(MainBody_Setting_CS* script);
    void Get_Static_Track(Static_Track_CS* track);
    void Get_Track_Scroll(Track_Scroll_CS* scroll);
    void TrackBroken_Linkage(int direction);

    float rateForTests() const { return rate; }
    bool withStaticTrackForTests() const { return withStaticTrack; }
    bool hasScrollTrackForTests() const { return scrollScript.get() != nullptr; }

private:
    void awake() override;
    void update() override;

    platform::Transform* thisTransform = nullptr;
    bool isLeft = true;
    float rate = 0.0f;
    platform::Ref<MainBody_Setting_CS> mainScript;
    platform::Ref<Static_Track_CS> trackScript;
    platform::Ref<Track_Scroll_CS> scrollScript;
    bool withStaticTrack = false;
    float previousReferenceAng = 0.0f;
    // The last spin worked out: from this rotation, by this turn, to that one (before the transform
    // normalises it).
    bool spinKnown = false;
    platform::Quat spunFrom{1, 0, 0, 0}, spunTo{1, 0, 0, 0};
    float spunBy = 0.0f;
};

} // namespace Morvane::Drokka
