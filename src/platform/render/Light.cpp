/*
 * Gives a light's fields their names and descriptions, and checks its kind when the component
 * wakes, so that a misspelt Type is logged with the object's path.
 */
#include "platform/render/Light.h"

#include "platform/core/Log.h"

namespace platform {

void Light::describe(TypeInfo<Light>& t) {
    t.field("Type", &Light::Type, "\"Directional\" (along the forward axis) or \"Point\".");
    t.field("Color", &Light::Light_Color, "Colour of the light.");
    t.field("Intensity", &Light::Intensity, "Brightness multiplier. [Limits: >= 0]");
    t.field("Range", &Light::Range, "Point lights: distance at which the light reaches zero. [Units: m]");
    t.field("Shadows", &Light::Shadows, "Directional lights: cast shadows.");
    t.field("Shadow_Strength", &Light::Shadow_Strength, "Darkness of shadows, 0 none to 1 full. [Limits: 0..1]");
    t.field("Ambient", &Light::Ambient, "Directional lights: sky light added everywhere. [Limits: >= 0]");
}

void Light::awake() {
    if (Type != "Directional" && Type != "Point") {
        log::error("Light on '" + gameObject().path() + "': unknown Type \"" + Type +
                   "\" (known: Directional, Point); it lights as a directional light.");
        // isDirectional() already counts everything but "Point" as directional; writing the name
        // back makes the field itself agree, for code that compares Type directly.
        Type = "Directional";
    }
}

TANKS_REGISTER_COMPONENT(Light)

} // namespace platform
