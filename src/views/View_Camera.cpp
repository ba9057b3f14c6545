/*
 * Puts a view's camera and listener into a common switched-off state, and looks up the scene
 * camera through the game controller.
 */
#include "views/View_Camera.h"

#include "framework/Game_Controller_CS.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Object.h"
#include "platform/core/ObjectInl.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "views/RC_Camera_CS.h"

namespace Morvane::Drokka {

using namespace platform;

void prepareView(GameObject& object, std::string_view tag, float depth, Ref<Camera>& camera,
                 Ref<AudioListener>& listener) {
    object.setTag(std::string(tag));
    camera.reset(object.getComponent<Camera>());
    if (Camera* c = camera.get()) {
        c->setEnabled(false);
        // All bits of -1 are set, so no layer is masked out.
        c->Culling_Mask = -1;
        c->Depth = depth;
    }
    listener.reset(object.getComponent<AudioListener>());
    if (AudioListener* l = listener.get()) l->setEnabled(false);
}

// Searches by tag on each call and keeps no pointer, so a missing controller, or one without a
// registered camera, gives null.
RC_Camera_CS* registeredSceneCamera(const GameObject& object) {
    const GameObject* controllerObject = object.scene().findWithTag("GameController");
    const auto* controller = controllerObject ? controllerObject->getComponent<Game_Controller_CS>() : nullptr;
    return controller ? controller->RC_Cam_Script.get() : nullptr;
}

} // namespace Morvane::Drokka
