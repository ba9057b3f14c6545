#include "scenario/UI_Canvas_Control_CS.h"

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/Widgets.h"

#include <vector>

namespace Morvane::Drokka {

using namespace platform;

void UI_Canvas_Control_CS::describe(TypeInfo<UI_Canvas_Control_CS>&) {}

void UI_Canvas_Control_CS::start() {
    thisCanvas.reset(&gameObject());
    const Canvas* canvas = gameObject().getComponent<Canvas>();
    isEnabled = canvas ? canvas->enabled() : true;
}

void UI_Canvas_Control_CS::show(bool shown) {
    isEnabled = shown;
    // A layer switched off neither draws nor takes the pointer, while the components on its widgets
    // go on, so that messages and markers are up to date when it comes back. Layers nested in it
    // (scaled differently, say) go with it.
    if (!thisCanvas) return;
    std::vector<Canvas*> layers;
    thisCanvas->getComponentsInChildren(layers, true);
    for (Canvas* canvas : layers) canvas->setEnabled(shown);
}

void UI_Canvas_Control_CS::update() {
    const Input* input = engine().service<Input>();
    if (input && input->getKeyDown("delete")) show(!isEnabled);
}

TANKS_REGISTER_COMPONENT(UI_Canvas_Control_CS)

} // namespace Morvane::Drokka
