#pragma once
// What the screen-layer helpers of a battle need to know about the player's tank: which one is
// current, and how to write into a text widget and place a widget on a screen point.

#include "platform/core/Component.h"

#include <string>

namespace platform {
class Scene;
}

namespace Morvane::Drokka {

class Tank_ID_Control_CS;

/// The identity of the current tank, through the battle's game controller; null without either.
Tank_ID_Control_CS* currentTank(const platform::Scene& scene);

/// Sets the text of the Text widget on `o`; nothing when `o` is null or has none.
void setWidgetText(platform::GameObject* o, const std::string& text);
/// Moves the widget on `o` so that its pivot lands on a screen point (pixels, origin bottom left).
void placeWidget(platform::GameObject* o, const platform::Vec2& screenPoint);

} // namespace Morvane::Drokka
