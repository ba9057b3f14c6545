#pragma once
// The ears of the scene. The enabled listener's object sets where sound is heard from; a scene should
// have one enabled listener (the main camera's).

#include "platform/core/Component.h"

namespace platform {

class AudioListener : public Component {
public:
    static void describe(TypeInfo<AudioListener>& t);

    /// The loudness of all sound. [Limits: 0..1]
    static void setVolume(float volume);
    static float volume();
};

} // namespace platform
