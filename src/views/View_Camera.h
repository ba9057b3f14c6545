#pragma once
// What every view (chase, scene and gun-sight camera) does to its camera and listener as it is
// created: both off, every layer drawn at the view's depth, until the camera arbitration turns the
// chosen view on.

#include "platform/core/Handle.h"

#include <string_view>

namespace platform {
class AudioListener;
class Camera;
class GameObject;
} // namespace platform

namespace Morvane::Drokka {

class RC_Camera_CS;

/// Tags the object, switches its camera and listener off and sets the camera to draw every layer at
/// `depth`. The references are set to the object's camera and listener (null where it has none).
void prepareView(platform::GameObject& object, std::string_view tag, float depth,
                 platform::Ref<platform::Camera>& camera, platform::Ref<platform::AudioListener>& listener);

/// The battle's scene camera once it has registered with the game controller, else null. A tank made
/// after the battle began (a respawn) asks it for the view the player has chosen.
RC_Camera_CS* registeredSceneCamera(const platform::GameObject& object);

} // namespace Morvane::Drokka
