#include "views/View_Camera.h"

#include "platform/audio/AudioListener.h"
#include "platform/core/Object.h"
#include "platform/core/ObjectInl.h"
#include "platform/render/Camera.h"

namespace Morvane::Drokka {

using namespace platform;

void prepareView(GameObject& object, std::string_view tag, float depth, Ref<Camera>& camera,
                 Ref<AudioListener>& listener) {
    object.setTag(std::string(tag));
    camera.reset(object.getComponent<Camera>());
    if (Camera* c = camera.get()) {
        c->setEnabled(false);
        c->Culling_Mask = -1;
        c->Depth = depth;
    }
    listener.reset(object.getComponent<AudioListener>());
    if (AudioListener* l = listener.get()) l->setEnabled(false);
}

} // namespace Morvane::Drokka
