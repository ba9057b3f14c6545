/*
 * Keeps one screen arrow on one tank. Create_PosMarker hands over the tank's shared record; from
 * then on lateUpdate lets decideLook choose visibility and colour, then has place() project the
 * main body and set position and rotation. The record also governs the marker's lifetime: when it
 * is missing or its topScript is gone, the marker removes its own object. A tank must therefore be
 * assigned before the first lateUpdate.
 */
#include "scenario/UI_PosMarker_Control_CS.h"

#include "ai/AI_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "platform/core/Log.h"
#include "platform/core/ObjectCopy.h"
#include "platform/core/Scene.h"
#include "platform/core/WindowHooks.h"
#include "platform/render/Camera.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"

#include <algorithm>

namespace Morvane::Drokka {

using namespace platform;

void UI_PosMarker_Control_CS::describe(TypeInfo<UI_PosMarker_Control_CS>& t) {
    t.field("Show_All", &UI_PosMarker_Control_CS::Show_All, "Also show hostile AI tanks without a target.");
    t.field("Friend_Color", &UI_PosMarker_Control_CS::Friend_Color, "Colour of friendly tanks.");
    t.field("Hostile_Color", &UI_PosMarker_Control_CS::Hostile_Color, "Colour of hostile tanks.");
    t.field("Upper_Offset", &UI_PosMarker_Control_CS::Upper_Offset, "In-view marker below the top edge. [Units: px]");
    t.field("Side_Offset", &UI_PosMarker_Control_CS::Side_Offset, "Edge marker from the side. [Units: px]");
}

void UI_PosMarker_Control_CS::awake() {
    thisTransform.reset(gameObject().getComponent<RectTransform>());
    thisImage.reset(gameObject().getComponent<Image>());
    if (!thisTransform || !thisImage)
        log::warning("'" + gameObject().path() + "': UI_PosMarker_Control_CS needs a RectTransform and an Image on "
                     "its object; the markers made from it stay hidden.");
}

void UI_PosMarker_Control_CS::Create_PosMarker(const TankPropPtr& storedTankProp) {
    UI_PosMarker_Control_CS* marker = this;
    // The first tank takes the template itself. A later call on the same object finds tankProp set
    // and works on a copy, whose tankProp is then replaced by the new tank.
    if (tankProp) {
        // One template in the layer yields one marker per tank: the copy starts at the origin, unturned.
        GameObject& copy = copyObject(gameObject(), gameObject().parent());
        if (RectTransform* rect = copy.getComponent<RectTransform>()) {
            rect->Anchored_Position = Vec2(0, 0);
            rect->Rotation = 0.0f;
        }
        marker = copy.getComponent<UI_PosMarker_Control_CS>();
    }
    if (marker) marker->tankProp = storedTankProp;
}

void UI_PosMarker_Control_CS::lateUpdate() {
    if (!tankProp || !tankProp->topScript) {
        scene().remove(gameObject());
        return;
    }
    if (!thisImage || !thisTransform) return;
    // decideLook also returns true for a marker it has just hidden, so the image is checked before
    // any projection is done.
    if (decideLook() && thisImage->enabled()) place();
}

bool UI_PosMarker_Control_CS::decideLook() {
    const Tank_ID_Control_CS& id = *tankProp->topScript;
    Image& image = *thisImage;
    const GameObject& top = id.gameObject().topmost();
    // The tank being driven, a tank tagged Finish and one without a body get no arrow. The body
    // test also protects place(), which dereferences bodyTransform unchecked.
    if (id.Is_Current || top.compareTag("Finish") || !tankProp->bodyTransform) {
        image.setEnabled(false);
        return true;
    }
    const AI_CS* ai = tankProp->aiScript.get();
    if (id.Relationship == 0) {
        // Only the alpha follows the AI: 0.2 while Action_Type is 0, else 1. Without an AI it
        // stays as it was.
        if (ai) Friend_Color.a = ai->Action_Type != 0 ? 1.0f : 0.2f;
        image.Color = Friend_Color;
        image.setEnabled(true);
        return true;
    }
    if (id.Relationship != 1) return false;
    if (!ai) {
        image.Color = Hostile_Color;
        image.setEnabled(true);
        return true;
    }
    // A hostile AI with a non-zero Action_Type is always marked, at full alpha only while
    // Detect_Flag holds; one still searching needs Show_All.
    if (ai->Action_Type != 0) {
        Hostile_Color.a = ai->Detect_Flag ? 1.0f : 0.2f;
        image.setEnabled(true);
    } else if (Show_All) {
        Hostile_Color.a = 0.2f;
        image.setEnabled(true);
    } else {
        image.setEnabled(false);
    }
    image.Color = Hostile_Color;
    return true;
}

void UI_PosMarker_Control_CS::place() {
    const Camera* camera = Camera::main(scene());
    if (!camera) return;
    const Vec3 body = tankProp->bodyTransform->transform().position();
    const float d = glm::length(body - camera->transform().position());
    // The offsets are laid out for the layer, which may scale with the window.
    const Canvas* layer = gameObject().getComponentInParent<Canvas>(true);
    const float width = screen().width, height = screen().height, scale = layer ? layer->scaleFactor() : 1.0f;
    // Distance lifts the edge arrow linearly from 0.2 of the window height to 0.9 at 500 and
    // beyond. At 250 the factor is 0.2 + 0.35 = 0.55, which is 594 px of 1080.
    const float edgeHeight = std::clamp(0.2f + 0.7f * (d / 500.0f), 0.2f, 0.9f) * height;
    const Vec3 p = camera->worldToScreenPoint(body);
    const float side = Side_Offset * scale;
    Vec2 at;
    float rotation = 0.0f;
    // In front of the camera only x is tested, so a tank above or below the view still gets the
    // arrow at the top edge.
    if (p.z > 0.0f) {
        if (p.x < 0.0f) at = Vec2(side, edgeHeight), rotation = leftRot;
        else if (p.x > width) at = Vec2(width - side, edgeHeight), rotation = rightRot;
        else at = Vec2(p.x, height - Upper_Offset * scale);
    } else if (p.x > width * 0.5f) {
        // Behind the camera the projection is mirrored.
        at = Vec2(side, edgeHeight), rotation = leftRot;
    } else {
        at = Vec2(width - side, edgeHeight), rotation = rightRot;
    }
    RectTransform& rect = *thisTransform;
    rect.Rotation = rotation;
    rect.setScreenPosition(at);
}

TANKS_REGISTER_COMPONENT(UI_PosMarker_Control_CS)

} // namespace Morvane::Drokka
