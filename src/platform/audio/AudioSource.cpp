#include "platform/audio/AudioSource.h"

#include "platform/audio/Audio.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Engine.h"

#include <cmath>

namespace platform {

void AudioSource::describe(TypeInfo<AudioSource>& t) {
    t.field("Clip", &AudioSource::Clip, "Resource path of a WAV file in the content folder.");
    t.field("Loop", &AudioSource::Loop, "Starts again at the end of the clip.");
    t.field("Volume", &AudioSource::Volume, "Loudness. [Limits: 0..1]");
    t.field("Pitch", &AudioSource::Pitch, "Playback speed. [Limits: > 0]");
    t.field("Spatial", &AudioSource::Spatial, "Heard from the object's position (true) or everywhere alike.");
    t.field("Min_Distance", &AudioSource::Min_Distance, "Full volume up to this distance. [Units: m]");
    t.field("Max_Distance", &AudioSource::Max_Distance, "Silent from this distance on. [Units: m]");
    t.field("Play_On_Awake", &AudioSource::Play_On_Awake, "Plays when started and when enabled again.");
    t.method("Play", &AudioSource::play);
    t.method("Stop", &AudioSource::stop);
}
TANKS_REGISTER_COMPONENT(AudioSource)

void AudioSource::awake() {
    audio_ = engine().service<Audio>();
    if (audio_) audio_->add(*this);
    loadClip();
}

// Playing on awake waits for start(), so that another component's awake() can still switch it off.
void AudioSource::start() {
    started_ = true;
    if (Play_On_Awake) play();
}

void AudioSource::onEnable() {
    if (started_ && Play_On_Awake) play();
}

void AudioSource::onDisable() { stop(); }

void AudioSource::onDestroy() {
    stop();
    if (audio_) audio_->remove(*this);
    audio_ = nullptr;
}

void AudioSource::loadClip() {
    // A loaded clip knows its path; only a path that gave no clip is kept here, so that the sources a
    // battle makes in every frame (its shots and blasts) copy no text.
    if (clip_ ? std::string_view(clip_->path) == Clip : loadedPath_ == Clip) return;
    clip_.reset();
    if (!Clip.empty() && audio_) clip_ = audio_->clip(Clip);
    if (clip_) loadedPath_.clear();
    else loadedPath_ = Clip;
}

void AudioSource::setClip(const std::string& resourcePath) {
    stop();
    Clip = resourcePath;
    loadClip();
}

float AudioSource::clipLength() const { return clip_ ? clip_->length() : 0.0f; }

void AudioSource::begin(float position) {
    state_ = State::Playing;
    position_ = position;
    if (audio_) audio_->startVoice(*this);
}

void AudioSource::play() {
    loadClip();
    if (!clip_ || clip_->length() <= 0.0f) return; // nothing to play
    if (state_ != State::Stopped && audio_) audio_->stopVoice(*this);
    startFrame_ = time().frameCount;
    begin(0.0f);
}

void AudioSource::playDelayed(float seconds) {
    loadClip();
    if (!clip_ || clip_->length() <= 0.0f) return;
    if (!(seconds > 0.0f)) return play();
    if (state_ != State::Stopped && audio_) audio_->stopVoice(*this);
    state_ = State::Delayed;
    position_ = 0.0f;
    delay_ = seconds;
    startFrame_ = time().frameCount;
}

void AudioSource::stop() {
    if (state_ == State::Stopped) return;
    state_ = State::Stopped;
    position_ = 0.0f;
    if (audio_) audio_->stopVoice(*this);
}

void AudioSource::advance(float realSeconds, int64_t frame) {
    if (state_ == State::Stopped || startFrame_ == frame) return;
    const float length = clipLength();
    const float pitch = std::max(Pitch, 0.0f);
    if (state_ == State::Delayed) {
        delay_ -= realSeconds;
        if (delay_ > 1e-6f) return;
        begin(-delay_ * pitch); // the part of the frame after the delay already plays
    } else {
        position_ += realSeconds * pitch;
    }
    // A small tolerance, so that 60 frames of 1/60 s end a clip of 1 s.
    if (position_ + 1e-5f >= length) {
        if (Loop && length > 0.0f) {
            position_ = std::fmod(position_, length);
        } else {
            state_ = State::Stopped;
            position_ = 0.0f;
            if (audio_) audio_->stopVoice(*this);
        }
    }
}

} // namespace platform
