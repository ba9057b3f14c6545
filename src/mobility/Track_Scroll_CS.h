#pragma once

#include "platform/core/Component.h"

#include <string>

namespace platform {
class Material;
}

namespace Morvane::Drokka {

class MainBody_Setting_CS;

/// A track drawn as one mesh whose texture scrolls with the spin of a physical reference wheel, while
/// the tank is on screen. A shot that breaks its side removes it.
class Track_Scroll_CS : public platform::Component {
public:
    platform::Ref<platform::GameObject> Reference_Wheel; // The physical wheel whose spin moves the texture.
    float Scroll_Rate = 0.0005f;       // Texture offset per degree of wheel turn. [Units: texture widths/degree]
    std::string Tex_Name = "_MainTex"; // The material's texture slot to scroll.

    static void describe(platform::TypeInfo<Track_Scroll_CS>& t);

    void Get_MainScript(MainBody_Setting_CS* script);
    void TrackBroken_Linkage(int direction);

    int directionForTests() const { return direction; }
    float offsetForTests() const { return offsetX; }

private:
    void start() override;
    void update() override;

    platform::Material* thisMaterial = nullptr;
    int direction = 0; // 0 left, 1 right: the reference wheel's side
    float previousAng = 0.0f;
    float offsetX = 0.0f;
    platform::Ref<MainBody_Setting_CS> mainScript;
};

} // namespace Morvane::Drokka
