#pragma once
// A sound source on an object: one clip, played once or looping, at the object's position.

#include "platform/core/BlockPool.h"
#include "platform/core/Component.h"

#include <memory>
#include <string>

namespace platform {

class Audio;
struct AudioClip;

class AudioSource : public Component {
public:
    // Pooled: the sound of every shot and blast copies it from its template.
    PooledString Clip;          ///< Resource path of a WAV file in the content folder ("sounds/engine_loop.wav").
    bool Loop = false;          ///< Starts again at the end of the clip.
    float Volume = 1.0f;        ///< [Limits: 0..1]
    float Pitch = 1.0f;         ///< Playback speed; 2 plays an octave higher in half the time. [Limits: > 0]
    bool Spatial = false;       ///< Heard from the object's position (true) or the same everywhere (false).
    float Min_Distance = 1.0f;  ///< Full volume up to this distance. [Units: m] [Limits: > 0]
    float Max_Distance = 500.0f; ///< Silent from this distance on. [Units: m] [Limits: > Min_Distance]
    bool Play_On_Awake = true;  ///< Plays when the component starts and whenever it is enabled again.

    static void describe(TypeInfo<AudioSource>& t);

    /// Plays the clip from its start (again, when it was playing).
    void play();
    /// Plays after `seconds` of real time. The source counts as playing while it waits.
    void playDelayed(float seconds);
    void stop();
    /// Playing or waiting to play.
    bool isPlaying() const { return state_ != State::Stopped; }
    /// Seconds into the clip.
    float playTime() const { return position_; }
    /// Seconds of the clip at pitch 1; 0 without a clip.
    float clipLength() const;
    void setClip(const std::string& resourcePath);
    void setPitch(float pitch) { Pitch = pitch; }
    void setVolume(float volume) { Volume = volume; }
    void setLoop(bool loop) { Loop = loop; }

    /// Advances the play clock by `realSeconds` of frame `frame`; called by Audio at the start of each
    /// frame. A source started in that same frame (by a service before Audio) counts from the next one.
    void advance(float realSeconds, int64_t frame);

    // For Audio.
    unsigned voice = 0; // the device's source, 0 when none
    const std::shared_ptr<AudioClip>& loadedClip() const { return clip_; }

protected:
    void awake() override;
    void start() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    enum class State { Stopped, Delayed, Playing };
    void loadClip();
    void begin(float position);

    Audio* audio_ = nullptr;
    std::shared_ptr<AudioClip> clip_;
    PooledString loadedPath_; // a path that gave no clip (a loaded clip holds its own)
    State state_ = State::Stopped;
    float position_ = 0.0f;
    float delay_ = 0.0f;
    int64_t startFrame_ = -1; // the frame in which play() or playDelayed() was called
    bool started_ = false;
};

} // namespace platform
