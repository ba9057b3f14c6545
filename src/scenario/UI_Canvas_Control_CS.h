#pragma once

#include "platform/core/Component.h"

namespace Morvane::Drokka {

/// Hides and shows the whole screen layer of its object with the Delete key, for a clean view of the
/// battle.
class UI_Canvas_Control_CS : public platform::Component {
public:
    static void describe(platform::TypeInfo<UI_Canvas_Control_CS>& t);

    bool isShownForTests() const { return isEnabled; }

private:
    void start() override;
    void update() override;
    void show(bool shown);

    platform::Ref<platform::GameObject> thisCanvas;
    bool isEnabled = true;
};

} // namespace Morvane::Drokka
