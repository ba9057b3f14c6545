/*
 * Keeps one loudness for the whole process, starting at 1 and independent of the listener objects;
 * Audio passes it to the device each frame.
 */
#include "platform/audio/AudioListener.h"

#include <algorithm>

namespace platform {

namespace {
float& globalVolume() {
    static float v = 1.0f;
    return v;
}
} // namespace

void AudioListener::describe(TypeInfo<AudioListener>&) {}
TANKS_REGISTER_COMPONENT(AudioListener)

void AudioListener::setVolume(float volume) { globalVolume() = std::clamp(volume, 0.0f, 1.0f); }
float AudioListener::volume() { return globalVolume(); }

} // namespace platform
