#pragma once
// What the screen-layer helpers of a battle need to know about the player's tank (which one is
// current), and how they write into their widgets and place them.

#include "platform/core/Component.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class Scene;
}

namespace Morvane::Drokka {

class Tank_ID_Control_CS;

/// The identity of the current tank, through the battle's game controller; null without either.
Tank_ID_Control_CS* currentTank(const platform::Scene& scene);

/// Tells whether what was found below an object may be used again: the panels ask about the current
/// tank in every frame, and a search of a big tank's tree costs more than the rest of their work. It
/// may while the object is the same and nothing in its scene was made, removed, moved, shown or hidden
/// and no component came or went.
class Kept_Search {
public:
    /// True when `root` (or null) is the object of the last call and nothing changed since; false
    /// otherwise, and the caller searches again.
    bool fresh(const platform::GameObject* root);

private:
    bool valid = false;
    const platform::GameObject* root = nullptr;
    const platform::Scene* scene = nullptr;
    uint64_t components = 0;
    uint64_t structure = 0;
};

/// Sets the text of the Text widget on `o`; nothing when `o` is null or has none.
void setWidgetText(platform::GameObject* o, std::string_view text);
/// Sets the font size of the Text widget on `o`. [Units: px]
void setWidgetFontSize(platform::GameObject* o, float size);
/// The text size of the battle's guide for the window now: readable at 800 x 600, not loud at
/// 1920 x 1080. [Units: px]
float guideFontSize();
/// Moves the widget on `o` so that its pivot lands on a screen point (pixels, origin bottom left).
void placeWidget(platform::GameObject* o, const platform::Vec2& screenPoint);

} // namespace Morvane::Drokka
