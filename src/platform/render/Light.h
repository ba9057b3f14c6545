#pragma once
// A light. The first enabled directional light lights the scene from its object's forward axis and
// casts the shadows; point lights (up to eight nearest the camera) add light that falls off to zero at
// their range.

#include "platform/core/Component.h"

#include <string>

namespace platform {

class Light : public Component {
public:
    std::string Type = "Directional"; ///< "Directional" (along the object's forward axis) or "Point".
    Color Light_Color{1.0f, 0.96f, 0.88f, 1.0f}; ///< Named "Color" in files.
    float Intensity = 1.0f;           ///< Brightness multiplier. [Limits: >= 0]
    float Range = 10.0f;              ///< Point lights: distance at which the light reaches zero. [Units: m]
    bool Shadows = true;              ///< Directional lights: cast shadows.
    float Shadow_Strength = 0.8f;     ///< How dark shadows are, 0 (none) to 1 (no direct light). [Limits: 0..1]
    float Ambient = 0.35f;            ///< Directional lights: sky light added everywhere. [Limits: >= 0]

    static void describe(TypeInfo<Light>& t);

    bool isDirectional() const { return Type != "Point"; }

private:
    void awake() override;
};

} // namespace platform
