/*
 * Loads WAV clips, keeps the list of sound sources and passes their state to OpenAL. AudioSource
 * objects register themselves here and ask for voices to start and stop. At the start of a frame
 * beginFrame() moves every source's clock; at its end endFrame() copies the listener's pose and
 * each voice's settings to the device. A null `context` means there is no device: clips still load
 * and clocks still run, but no OpenAL call is made.
 */
#include "platform/audio/Audio.h"

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <SDL.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace platform {

namespace {
// The variable exists for its initializer, which registers the factory during static
// initialization.
[[maybe_unused]] const bool registered = registerEngineService(
    300, [](Engine& engine) -> std::unique_ptr<EngineService> { return std::make_unique<Audio>(engine); });

// The game's frame is left-handed with Z forward; OpenAL's is right-handed with -Z forward.
void toAl(const Vec3& v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    // Negating one axis swaps the handedness: forward (0, 0, 1) becomes (0, 0, -1).
    out[2] = -v.z;
}

// Reads a WAV file with SDL and converts it to 16-bit samples of its own rate and channels.
std::shared_ptr<AudioClip> readWav(const std::filesystem::path& file, std::string& why) {
    SDL_AudioSpec spec{};
    Uint8* data = nullptr;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV(file.string().c_str(), &spec, &data, &bytes)) {
        why = SDL_GetError();
        return nullptr;
    }
    // uploadClip() knows one mono and one stereo format, so other channel counts are refused here.
    if (spec.channels < 1 || spec.channels > 2) {
        SDL_FreeWAV(data);
        why = "only mono and stereo clips can be played";
        return nullptr;
    }
    SDL_AudioCVT cvt;
    const int needed = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, spec.channels,
                                         spec.freq);
    if (needed < 0) {
        SDL_FreeWAV(data);
        why = SDL_GetError();
        return nullptr;
    }
    // SDL converts in place, so the buffer needs room for the largest stage, `len_mult` times the
    // input.
    std::vector<Uint8> buffer(static_cast<size_t>(bytes) * static_cast<size_t>(std::max(cvt.len_mult, 1)));
    std::copy(data, data + bytes, buffer.begin());
    SDL_FreeWAV(data);
    // When `needed` is 0 the data is already in 16-bit samples and its byte count stands.
    size_t outBytes = bytes;
    if (needed > 0) {
        cvt.buf = buffer.data();
        cvt.len = static_cast<int>(bytes);
        if (SDL_ConvertAudio(&cvt) != 0) {
            why = SDL_GetError();
            return nullptr;
        }
        // The converted size can differ: 1000 bytes of 8-bit sound become 2000 bytes, which are
        // 1000 samples.
        outBytes = static_cast<size_t>(cvt.len_cvt);
    }
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = spec.freq;
    clip->channels = spec.channels;
    clip->samples.resize(outBytes / 2);
    std::memcpy(clip->samples.data(), buffer.data(), clip->samples.size() * 2);
    return clip;
}
// ALSA's own error lines (OpenAL's ALSA back end opens the device through it) go to the log's detail
// level, so that a machine without a sound card shows the game's one warning and not a screen of them.
void alsaLine(const char* file, int line, const char* function, int err, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string detail = std::string("ALSA: ") + text + " (" + (file ? file : "?") + ":" + std::to_string(line) +
                         ", " + (function ? function : "?") + ")";
    // strerror() takes positive codes, so a negative one is turned round first.
    if (err != 0) detail += ": " + std::string(std::strerror(err < 0 ? -err : err));
    log::detail(detail);
}

// Has to run before alcOpenDevice(), since opening the device is what brings up the ALSA messages.
// Later calls do nothing.
void quietSoundLibraries() {
    static bool done = false;
    if (done) return;
    done = true;
    // OpenAL writes its log to the console; 0 silences it, and a level the player set is kept.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    // The same library OpenAL loads later; kept open so that the handler stays in place.
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        // A library without this function gives null, and its messages are then left as they are.
        if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&alsaLine);
    }
}
} // namespace

// After the constructor `device` and `context` are either both set or both null, so testing
// `context` is enough. The source lists hold plain pointers that are not owned.
struct Audio::Impl {
    Engine* engine = nullptr;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> clips; // null: failed once
    std::vector<AudioSource*> sources;
    std::vector<AudioSource*> advancing; // the sources a frame's start walks
    // Compared but not dereferenced; it limits the warning to one for each scene.
    const Scene* listenerWarnedFor = nullptr;

    void uploadClip(AudioClip& clip) {
        // A clip is uploaded at most once.
        if (clip.buffer || !context) return;
        ALuint b = 0;
        alGenBuffers(1, &b);
        alBufferData(b, clip.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, clip.samples.data(),
                     static_cast<ALsizei>(clip.samples.size() * sizeof(int16_t)), clip.sampleRate);
        // On failure `buffer` stays 0, and startVoice() then skips the clip while its source's
        // clock runs on.
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &b);
            log::warning("The clip '" + clip.path + "' cannot be given to the sound device.");
            return;
        }
        clip.buffer = b;
    }
};

Audio::Audio(Engine& engine) : impl_(std::make_unique<Impl>()) {
    impl_->engine = &engine;
    if (engine.headless()) return;
    quietSoundLibraries();
    impl_->device = alcOpenDevice(nullptr);
    if (impl_->device) impl_->context = alcCreateContext(impl_->device, nullptr);
    // Either step may have failed, so what was opened is closed again, the context before its
    // device, and both pointers are cleared.
    if (!impl_->context || !alcMakeContextCurrent(impl_->context)) {
        log::warning("No sound device can be opened; the game goes on without sound.");
        if (impl_->context) alcDestroyContext(impl_->context);
        if (impl_->device) alcCloseDevice(impl_->device);
        impl_->context = nullptr;
        impl_->device = nullptr;
        return;
    }
    // Volume falls in a straight line between the two distances: with 1 m and 500 m it is half at
    // 250.5 m.
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
}

Audio::~Audio() {
    if (!impl_->context) return;
    // Voices go before buffers, because OpenAL refuses to delete a buffer that a source still
    // uses. The context is released before it is destroyed for a like reason.
    for (AudioSource* s : impl_->sources)
        if (s->voice) {
            alDeleteSources(1, &s->voice);
            s->voice = 0;
        }
    for (auto& [path, clip] : impl_->clips)
        if (clip && clip->buffer) alDeleteBuffers(1, &clip->buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(impl_->context);
    alcCloseDevice(impl_->device);
}

bool Audio::hasDevice() const { return impl_->context != nullptr; }

std::shared_ptr<AudioClip> Audio::clip(std::string_view resourcePath) {
    // A null entry counts as found too, so a path that failed once is neither read nor logged
    // again.
    if (auto it = impl_->clips.find(resourcePath); it != impl_->clips.end()) return it->second;
    std::string why;
    std::shared_ptr<AudioClip> clip;
    if (auto file = impl_->engine->content().resolve(resourcePath, &why)) {
        clip = readWav(*file, why);
        if (!clip) why = file->string() + ": " + why;
    }
    if (clip) {
        clip->path = std::string(resourcePath);
        impl_->uploadClip(*clip);
    } else {
        log::error("The sound clip '" + std::string(resourcePath) + "' cannot be read: " + why);
    }
    impl_->clips.emplace(std::string(resourcePath), clip);
    return clip;
}

// The list keeps the address, so a source has to call remove() before it is destroyed.
void Audio::add(AudioSource& source) { impl_->sources.push_back(&source); }

void Audio::remove(AudioSource& source) {
    if (source.voice && impl_->context) alDeleteSources(1, &source.voice);
    source.voice = 0;
    std::erase(impl_->sources, &source);
}

void Audio::startVoice(AudioSource& source) {
    if (!impl_->context || !source.loadedClip() || !source.loadedClip()->buffer) return;
    // The voice is made at the first play and reused until remove().
    if (!source.voice) alGenSources(1, &source.voice);
    // OpenAL does not let the buffer of a playing source be changed, so it is stopped first.
    alSourceStop(source.voice);
    alSourcei(source.voice, AL_BUFFER, static_cast<ALint>(source.loadedClip()->buffer));
    // Not always 0: after a delay that ended inside the frame, the source starts part of the way
    // into its clip.
    alSourcef(source.voice, AL_SEC_OFFSET, source.playTime());
    alSourcePlay(source.voice);
}

void Audio::stopVoice(AudioSource& source) {
    if (impl_->context && source.voice) alSourceStop(source.voice);
}

void Audio::beginFrame(Engine& engine) {
    // Unscaled time keeps sound at its own speed when the game's time scale changes.
    const float dt = engine.time().unscaledDeltaTime;
    // A stopping source may touch the list, so a copy is walked; the copy keeps its room from frame
    // to frame.
    std::vector<AudioSource*>& sources = impl_->advancing;
    sources.assign(impl_->sources.begin(), impl_->sources.end());
    for (AudioSource* s : sources) s->advance(dt, engine.time().frameCount);
    sources.clear();
}

void Audio::endFrame(Engine& engine) {
    if (!impl_->context) return;
    Scene* scene = engine.scene();
    if (scene) {
        std::vector<AudioListener*> listeners;
        scene->findObjectsOfType(listeners);
        if (listeners.size() > 1 && impl_->listenerWarnedFor != scene) {
            impl_->listenerWarnedFor = scene;
            log::warning("There are " + std::to_string(listeners.size()) +
                         " enabled audio listeners in the scene; the first one is used.");
        }
        // Without a listener the pose set last stays in force.
        if (!listeners.empty()) {
            const Transform& t = listeners.front()->transform();
            ALfloat p[3], o[6];
            toAl(t.position(), p);
            toAl(t.forward(), o);
            // OpenAL takes six numbers here, forward first and then up.
            toAl(t.up(), o + 3);
            alListenerfv(AL_POSITION, p);
            alListenerfv(AL_ORIENTATION, o);
        }
    }
    alListenerf(AL_GAIN, AudioListener::volume());
    for (AudioSource* s : impl_->sources) {
        if (!s->voice) continue;
        alSourcef(s->voice, AL_GAIN, std::clamp(s->Volume, 0.0f, 1.0f));
        // OpenAL needs a pitch above 0, hence the floor.
        alSourcef(s->voice, AL_PITCH, std::max(s->Pitch, 0.01f));
        alSourcei(s->voice, AL_LOOPING, s->Loop ? AL_TRUE : AL_FALSE);
        // A source that is not spatial sits at (0, 0, 0) relative to the listener, so distance
        // does not weaken it.
        alSourcei(s->voice, AL_SOURCE_RELATIVE, s->Spatial ? AL_FALSE : AL_TRUE);
        ALfloat p[3] = {0, 0, 0};
        if (s->Spatial) toAl(s->transform().position(), p);
        alSourcefv(s->voice, AL_POSITION, p);
        alSourcef(s->voice, AL_REFERENCE_DISTANCE, std::max(s->Min_Distance, 0.001f));
        // Keeps the far distance from falling below the near one.
        alSourcef(s->voice, AL_MAX_DISTANCE, std::max(s->Max_Distance, s->Min_Distance));
    }
}

} // namespace platform
