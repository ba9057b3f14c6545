/*
 * Lets screen-layer code read the player's current tank and write to its widgets. The tank is
 * looked up afresh on each call through the tagged controller, while Kept_Search lets a caller
 * reuse what it found below that tank. The widget helpers do nothing when the object or the needed
 * component is absent.
 */
#include "scenario/Player_Tank.h"

#include "framework/Game_Controller_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "platform/core/Scene.h"
#include "platform/core/WindowHooks.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"

#include <algorithm>

namespace Morvane::Drokka {

using namespace platform;

Tank_ID_Control_CS* currentTank(const Scene& scene) {
    const GameObject* o = scene.findWithTag("GameController");
    const auto* controller = o ? o->getComponent<Game_Controller_CS>() : nullptr;
    if (!controller) return nullptr;
    const int id = controller->current();
    if (id < 0 || id >= static_cast<int>(controller->Operable_Tanks.size())) return nullptr;
    return controller->Operable_Tanks[static_cast<size_t>(id)].get();
}

// A false answer already records the new state, so the caller must search at once: the next call
// with nothing changed returns true.
bool Kept_Search::fresh(const GameObject* object) {
    const Scene* s = object ? &object->scene() : nullptr;
    const uint64_t c = s ? s->componentGeneration() : 0;
    const uint64_t st = s ? s->structureGeneration() : 0;
    if (valid && object == root && s == scene && c == components && st == structure) return true;
    valid = true;
    root = object;
    scene = s;
    components = c;
    structure = st;
    return false;
}

void setWidgetText(GameObject* o, std::string_view text) {
    if (Text* t = o ? o->getComponent<Text>() : nullptr) t->Content = text;
}

void setWidgetFontSize(GameObject* o, float size) {
    if (Text* t = o ? o->getComponent<Text>() : nullptr) t->Font_Size = size;
}

// Height / 48 within 13 to 18: 600 gives 12.5, raised to 13; 720 gives 15; 1080 gives 22.5, cut to
// 18.
float guideFontSize() { return std::clamp(screen().height / 48.0f, 13.0f, 18.0f); }

void placeWidget(GameObject* o, const Vec2& screenPoint) {
    if (RectTransform* rect = o ? o->getComponent<RectTransform>() : nullptr) rect->setScreenPosition(screenPoint);
}

} // namespace Morvane::Drokka
