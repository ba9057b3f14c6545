/*
 * Rescales a widget tree from the values it had at awake. awake() stores the original numbers of
 * each RectTransform and Text as pieces, and update() multiplies them by hudScale() when that
 * factor changes. Starting from the originals keeps repeated resizes from compounding, but a
 * rescale also overwrites changes made to these fields in the meantime.
 */
#include "scenario/UI_Scale_CS.h"

#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "scenario/Hud_Scale.h"

namespace Morvane::Drokka {

using namespace platform;

namespace {

void collect(GameObject& o, std::vector<RectTransform*>& rects, std::vector<Text*>& texts) {
    if (auto* r = o.getComponent<RectTransform>()) rects.push_back(r);
    if (auto* t = o.getComponent<Text>()) texts.push_back(t);
    for (GameObject* child : o.children()) collect(*child, rects, texts);
}

} // namespace

void UI_Scale_CS::describe(TypeInfo<UI_Scale_CS>&) {}

void UI_Scale_CS::awake() {
    std::vector<RectTransform*> rects;
    std::vector<Text*> texts;
    collect(gameObject(), rects, texts);
    for (RectTransform* r : rects) pieces.push_back({Ref<Component>(r), r->Anchored_Position, r->Size, 0.0f});
    for (Text* t : texts) pieces.push_back({Ref<Component>(t), {}, {}, t->Font_Size});
}

void UI_Scale_CS::update() {
    const float k = hudScale();
    // scaledFor starts at 0, so the first update applies any non-zero factor, even 1.
    if (k == scaledFor) return;
    scaledFor = k;
    for (const Piece& p : pieces) {
        // A widget that is gone fails both casts and is skipped.
        if (auto* r = dynamic_cast<RectTransform*>(p.widget.get())) {
            r->Anchored_Position = p.position * k;
            r->Size = p.size * k;
        } else if (auto* t = dynamic_cast<Text*>(p.widget.get())) {
            t->Font_Size = p.fontSize * k;
        }
    }
}

TANKS_REGISTER_COMPONENT(UI_Scale_CS)

} // namespace Morvane::Drokka
