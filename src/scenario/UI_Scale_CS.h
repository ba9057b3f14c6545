#pragma once

#include "platform/core/Component.h"

#include <vector>

namespace Morvane::Drokka {

/// Keeps a widget and everything below it in step with the window: the places, sizes and text sizes
/// set for a 720-line window are multiplied by the window's height over 720 whenever that changes.
class UI_Scale_CS : public platform::Component {
public:
    static void describe(platform::TypeInfo<UI_Scale_CS>& t);

private:
    void awake() override;
    void update() override;

    struct Piece {
        platform::Ref<platform::Component> widget; // a RectTransform or a Text
        platform::Vec2 position{0, 0}, size{0, 0};
        float fontSize = 0.0f;
    };
    std::vector<Piece> pieces;
    float scaledFor = 0.0f;
};

} // namespace Morvane::Drokka
