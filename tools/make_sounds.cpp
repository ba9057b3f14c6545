// Writes the game's sound clips into a folder (content/sounds): engine loop, motor whine, track rattle, cannon shot,
// explosion, ricochet and impact. 22050 Hz mono 16-bit WAV. The output repeats exactly: the noise comes
// from a fixed-seed generator and nothing depends on the machine.
//
//     make_sounds content/sounds

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Noise {
    uint32_t state = 0x2545F491u;
    // -1..1, xorshift32.
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

// A one-pole low-pass filter; `cutoff` in Hz.
struct LowPass {
    double y = 0.0;
    double step(double x, double cutoff) {
        const double a = 1.0 - std::exp(-2.0 * kPi * cutoff / kRate);
        y += a * (x - y);
        return y;
    }
};

using Samples = std::vector<double>;

Samples silence(double seconds) { return Samples(static_cast<size_t>(seconds * kRate), 0.0); }

// Loops: every partial repeats a whole number of times over the clip, so the end meets the start.
double loopFrequency(double hz, double seconds) { return std::round(hz * seconds) / seconds; }

Samples engineLoop() {
    const double len = 1.0;
    Samples s = silence(len);
    const double f = loopFrequency(38.0, len);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Firing pulses of a diesel: a low fundamental with strong odd harmonics, beating slightly.
        double v = 0.55 * std::sin(2 * kPi * f * t) + 0.3 * std::sin(2 * kPi * 3 * f * t + 0.7) +
                   0.15 * std::sin(2 * kPi * 5 * f * t + 1.3) + 0.1 * std::sin(2 * kPi * loopFrequency(7.0, len) * t);
        v *= 0.8 + 0.2 * std::sin(2 * kPi * loopFrequency(12.0, len) * t);
        s[i] = v;
    }
    return s;
}

Samples motorWhine() {
    const double len = 1.0;
    Samples s = silence(len);
    const double f = loopFrequency(420.0, len);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double wobble = 1.0 + 0.15 * std::sin(2 * kPi * loopFrequency(9.0, len) * t);
        s[i] = wobble * (0.5 * std::sin(2 * kPi * f * t) + 0.25 * std::sin(2 * kPi * 2 * f * t) +
                         0.12 * std::sin(2 * kPi * loopFrequency(1130.0, len) * t));
    }
    return s;
}

// A burst of filtered noise over a falling low tone: shots, blasts and thuds differ in length,
// brightness and pitch.
Samples blast(double len, double attack, double decay, double cutoffStart, double cutoffEnd, double toneStart,
              double toneEnd, double toneMix, uint32_t seed) {
    Samples s = silence(len);
    Noise noise{seed};
    LowPass lp, lp2;
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = (t < attack ? t / attack : 1.0) * std::exp(-(t - std::min(t, attack)) / decay);
        const double k = t / len;
        const double cutoff = cutoffStart * std::pow(cutoffEnd / cutoffStart, k);
        const double n = lp2.step(lp.step(noise.next(), cutoff), cutoff);
        const double tone = toneStart * std::pow(toneEnd / toneStart, k);
        phase += 2 * kPi * tone / kRate;
        s[i] = env * ((1.0 - toneMix) * n * 4.0 + toneMix * std::sin(phase));
    }
    return s;
}

Samples ricochet() {
    const double len = 0.6;
    Samples s = blast(len, 0.002, 0.05, 6000, 2000, 200, 100, 0.0, 99u);
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The whistle of a spinning shell: a falling tone with a little vibrato.
        const double f = 2400.0 * std::exp(-t * 2.2) + 500.0 + 40.0 * std::sin(2 * kPi * 30 * t);
        phase += 2 * kPi * f / kRate;
        s[i] = 0.4 * s[i] + 0.6 * std::sin(phase) * std::exp(-t * 4.0) * std::min(1.0, t / 0.01);
    }
    return s;
}

// Steel links clanking over the wheels: short metallic clicks at the pace of the links, each a ringing
// burst with a little jitter of time and loudness, over a low rumble. Loops: the clicks repeat a whole
// number of times and the rumble's partials fit the clip.
Samples trackRattle() {
    const double len = 1.0;
    Samples s = silence(len);
    Noise noise{77u};
    const int clicks = 14;
    for (int c = 0; c < clicks; ++c) {
        const double at = (c + 0.15 * noise.next()) * len / clicks;
        const double loud = 0.7 + 0.3 * noise.next();
        const double ring = loopFrequency(1800.0 + 400.0 * noise.next(), len);
        const size_t start = static_cast<size_t>(std::max(0.0, at) * kRate);
        LowPass lp;
        for (size_t i = 0; i < static_cast<size_t>(0.05 * kRate); ++i) {
            const size_t k = (start + i) % s.size();
            const double t = static_cast<double>(i) / kRate;
            const double env = std::exp(-t / 0.008);
            s[k] += loud * env * (0.6 * std::sin(2 * kPi * ring * t) + 0.8 * lp.step(noise.next(), 4000.0));
        }
    }
    LowPass rumble;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        s[i] += 0.25 * std::sin(2 * kPi * loopFrequency(55.0, len) * t) + 0.6 * rumble.step(noise.next(), 180.0);
    }
    return s;
}

// Scales to 90 % of full range, fades both ends of one-shot clips by a few samples against clicks.
std::vector<int16_t> finish(Samples s, bool loop) {
    double peak = 1e-9;
    for (double v : s) peak = std::max(peak, std::fabs(v));
    std::vector<int16_t> out(s.size());
    const size_t fade = loop ? 0 : std::min<size_t>(64, s.size() / 2);
    for (size_t i = 0; i < s.size(); ++i) {
        double v = s[i] / peak * 0.9;
        if (i < fade) v *= static_cast<double>(i) / fade;
        if (i + fade >= s.size() && fade) v *= static_cast<double>(s.size() - 1 - i) / fade;
        out[i] = static_cast<int16_t>(std::lround(v * 32767.0));
    }
    return out;
}

void put32(std::ofstream& f, uint32_t v) {
    const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    f.write(b, 4);
}
void put16(std::ofstream& f, uint16_t v) {
    const char b[2] = {char(v & 0xff), char((v >> 8) & 0xff)};
    f.write(b, 2);
}

bool writeWav(const std::filesystem::path& file, const std::vector<int16_t>& samples) {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    put32(f, 36 + dataBytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1); // PCM
    put16(f, 1); // mono
    put32(f, kRate);
    put32(f, kRate * 2);
    put16(f, 2);
    put16(f, 16);
    f.write("data", 4);
    put32(f, dataBytes);
    for (int16_t v : samples) put16(f, static_cast<uint16_t>(v));
    return static_cast<bool>(f);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sounds OUTPUT_FOLDER\n");
        return 1;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    struct Clip {
        const char* name;
        std::vector<int16_t> samples;
    };
    const Clip clips[] = {
        {"engine_loop.wav", finish(engineLoop(), true)},
        {"motor_whine.wav", finish(motorWhine(), true)},
        {"track_rattle.wav", finish(trackRattle(), true)},
        {"cannon_shot.wav", finish(blast(1.2, 0.003, 0.25, 5000, 300, 90, 40, 0.35, 7u), false)},
        {"explosion.wav", finish(blast(2.5, 0.01, 0.6, 2500, 120, 60, 25, 0.3, 13u), false)},
        {"ricochet.wav", finish(ricochet(), false)},
        {"impact.wav", finish(blast(0.4, 0.002, 0.07, 1500, 200, 120, 60, 0.5, 21u), false)},
    };
    for (const Clip& c : clips) {
        if (!writeWav(dir / c.name, c.samples)) {
            std::fprintf(stderr, "make_sounds: %s cannot be written\n", (dir / c.name).string().c_str());
            return 1;
        }
    }
    return 0;
}
