#pragma once
// The sound of one run: the OpenAL device, the clips, and the clock of every AudioSource.
//
// Every source keeps its own play clock, with or without a device: a playing source advances by the
// frame's real seconds times its pitch at the start of each frame and stops at the first frame whose
// clock reaches the clip's length (looping sources wrap). So isPlaying() behaves the same in headless
// runs (no device at all), with the null device (ALSOFT_DRIVERS=null) and with a sound card. Headless
// runs never open a device; windowed runs that cannot open one carry on silently after one warning.

#include "platform/core/SceneSystem.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {

class AudioSource;
struct AudioClip;

class Audio final : public EngineService {
public:
    explicit Audio(Engine& engine);
    ~Audio() override;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    /// Whether sound reaches a device (a real or a null one).
    bool hasDevice() const;

    /// A clip by resource path ("sounds/cannon_shot.wav"); loaded once. Null, with the file and the
    /// reason in the log once, when it cannot be read.
    std::shared_ptr<AudioClip> clip(std::string_view resourcePath);

    void beginFrame(Engine& engine) override;
    void endFrame(Engine& engine) override;

    // Called by AudioSource.
    void add(AudioSource& source);
    void remove(AudioSource& source);
    void startVoice(AudioSource& source);
    void stopVoice(AudioSource& source);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
