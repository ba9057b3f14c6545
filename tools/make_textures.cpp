// Writes the game's procedural textures (ground and camouflage skins, sight marks) as PNG files. The same program
// always writes the same pixels: every pattern comes from integer hashing, not from a random device.
//
//     make_textures <output folder>     (the build's `textures` target writes into content/textures)

#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Rgb {
    float r, g, b;
};

Rgb mix(const Rgb& a, const Rgb& b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

float lattice(int x, int y, int period, uint32_t seed) {
    const auto wx = static_cast<uint32_t>(((x % period) + period) % period);
    const auto wy = static_cast<uint32_t>(((y % period) + period) % period);
    return static_cast<float>(hash(wx, wy, seed) & 0xffffu) / 65535.0f;
}

// Value noise that repeats every `period` lattice cells, so that textures tile without seams.
float noise(float x, float y, int period, uint32_t seed) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = lattice(x0, y0, period, seed), b = lattice(x0 + 1, y0, period, seed);
    const float c = lattice(x0, y0 + 1, period, seed), d = lattice(x0 + 1, y0 + 1, period, seed);
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

// Sums of octaves over a tile of size `size`; u, v in 0..1.
float fbm(float u, float v, int basePeriod, int octaves, uint32_t seed) {
    float sum = 0, amp = 0.5f, total = 0;
    int period = basePeriod;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * noise(u * static_cast<float>(period), v * static_cast<float>(period), period, seed + static_cast<uint32_t>(o));
        total += amp;
        amp *= 0.5f;
        period *= 2;
    }
    return sum / total;
}

/// A square image; with 4 channels it carries alpha and starts fully transparent.
class Image {
public:
    explicit Image(int size, int channels = 3)
        : size_(size), channels_(channels), pixels_(static_cast<size_t>(size * size * channels)) {}
    int size() const { return size_; }
    void set(int x, int y, const Rgb& c, float alpha = 1.0f) {
        uint8_t* p = &pixels_[static_cast<size_t>((y * size_ + x) * channels_)];
        p[0] = byte(c.r);
        p[1] = byte(c.g);
        p[2] = byte(c.b);
        if (channels_ == 4) p[3] = byte(alpha);
    }
    bool write(const std::filesystem::path& file) const {
        return stbi_write_png(file.string().c_str(), size_, size_, channels_, pixels_.data(), size_ * channels_) != 0;
    }

private:
    static uint8_t byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
    int size_;
    int channels_;
    std::vector<uint8_t> pixels_;
};

template <class F> Image paint(int size, F colourAt) {
    Image img(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            img.set(x, y, colourAt((static_cast<float>(x) + 0.5f) / static_cast<float>(size),
                                   (static_cast<float>(y) + 0.5f) / static_cast<float>(size)));
    return img;
}

// Grass in blades of two shades with bare patches; the steppe's is the same ground, dried out.
Image grass(const Rgb& dark = {0.20f, 0.33f, 0.12f}, const Rgb& light = {0.38f, 0.52f, 0.20f},
            const Rgb& dirt = {0.42f, 0.34f, 0.22f}) {
    return paint(256, [&](float u, float v) {
        const float blades = fbm(u, v, 32, 3, 11);
        const float patches = fbm(u, v, 4, 4, 23);
        Rgb c = mix(dark, light, blades);
        // Faint: a tile repeats every few metres, and the ground map lays the real bare patches.
        const float bare = 0.35f * std::clamp((patches - 0.6f) * 6.0f, 0.0f, 1.0f);
        return mix(c, mix(dirt, light, 0.2f * blades), bare);
    });
}

Image dirt() {
    const Rgb a{0.36f, 0.28f, 0.18f}, b{0.52f, 0.43f, 0.30f}, stone{0.58f, 0.56f, 0.52f};
    return paint(256, [&](float u, float v) {
        const float base = fbm(u, v, 8, 5, 41);
        const float pebbles = fbm(u, v, 64, 1, 43);
        Rgb c = mix(a, b, base);
        return pebbles > 0.86f ? mix(c, stone, 0.7f) : c;
    });
}

// A packed earth road: pale, fine grit with sunken darker ruts of wet earth and scattered gravel.
Image road() {
    const Rgb a{0.46f, 0.41f, 0.33f}, b{0.62f, 0.57f, 0.47f}, wet{0.34f, 0.29f, 0.22f}, gravel{0.70f, 0.68f, 0.63f};
    return paint(256, [&](float u, float v) {
        const float base = fbm(u, v, 16, 4, 51);
        const float stains = fbm(u, v, 4, 3, 53);
        const float grit = fbm(u, v, 128, 1, 55);
        Rgb c = mix(a, b, base);
        c = mix(c, wet, std::clamp((stains - 0.55f) * 3.0f, 0.0f, 0.6f));
        return grit > 0.8f ? mix(c, gravel, 0.6f) : c;
    });
}

// Weathered rock: grey slabs in several shades, dark cracks along the noise's ridges, lichen spots.
Image rock() {
    const Rgb dark{0.27f, 0.26f, 0.24f}, light{0.50f, 0.48f, 0.44f}, crack{0.14f, 0.13f, 0.12f}, lichen{0.42f, 0.44f, 0.30f};
    return paint(256, [&](float u, float v) {
        const float slabs = fbm(u, v, 4, 5, 61);
        const float ridge = 1.0f - std::abs(fbm(u, v, 8, 3, 63) - 0.5f) * 2.0f;
        const float spots = fbm(u, v, 32, 2, 65);
        Rgb c = mix(dark, light, slabs);
        c = mix(c, crack, std::clamp((ridge - 0.9f) * 8.0f, 0.0f, 0.8f));
        return spots > 0.7f ? mix(c, lichen, 0.35f) : c;
    });
}

// Sand: warm grains under wind ripples. The ripples run a whole number of times across the tile, bent
// by noise, so that the tile still repeats without a seam.
Image sand() {
    const Rgb trough{0.70f, 0.58f, 0.40f}, crest{0.88f, 0.78f, 0.58f};
    return paint(256, [&](float u, float v) {
        const float bend = fbm(u, v, 4, 3, 71);
        const float ripple = 0.5f + 0.5f * std::sin((v * 24.0f + bend * 3.0f) * 2.0f * 3.14159265f);
        const float grain = fbm(u, v, 128, 1, 73);
        const float dunes = fbm(u, v, 2, 3, 75);
        Rgb c = mix(trough, crest, 0.35f + 0.3f * ripple + 0.35f * dunes - 0.2f);
        const float k = 0.94f + 0.12f * grain;
        return Rgb{c.r * k, c.g * k, c.b * k};
    });
}

// Snow: blue-white drifts with soft shading between them and a faint glitter.
Image snow() {
    const Rgb shade{0.84f, 0.87f, 0.93f}, bright{0.95f, 0.96f, 0.98f};
    return paint(256, [&](float u, float v) {
        const float drifts = fbm(u, v, 4, 5, 81);
        const float glitter = fbm(u, v, 128, 1, 83);
        Rgb c = mix(shade, bright, std::clamp(drifts * 1.4f - 0.1f, 0.0f, 1.0f));
        return glitter > 0.85f ? mix(c, Rgb{1, 1, 1}, 0.5f) : c;
    });
}

// Blotches of up to four colours, each layer above its own threshold of smooth noise.
Image camouflage(const std::array<Rgb, 4>& colours, uint32_t seed) {
    return paint(256, [&](float u, float v) {
        Rgb c = colours[0];
        const float limits[3] = {0.52f, 0.56f, 0.60f};
        for (int layer = 0; layer < 3; ++layer) {
            const float n = fbm(u, v, 3 + layer, 4, seed + static_cast<uint32_t>(layer) * 7);
            if (n > limits[layer]) c = colours[static_cast<size_t>(layer) + 1];
        }
        const float grain = fbm(u, v, 64, 2, seed + 99);
        const float k = 0.92f + 0.16f * grain;
        return Rgb{c.r * k, c.g * k, c.b * k};
    });
}

// Track links across the texture's u axis, so that scrolling u moves the links.
Image track() {
    return paint(128, [&](float u, float v) {
        const float link = std::fmod(u * 8.0f, 1.0f);
        const float edge = std::min(link, 1.0f - link);
        const float grain = fbm(u, v, 16, 2, 71);
        const float k = edge < 0.08f ? 0.35f : (std::abs(v - 0.5f) < 0.08f ? 0.55f : 0.75f);
        return Rgb{0.30f * k + 0.05f * grain, 0.29f * k + 0.05f * grain, 0.27f * k + 0.05f * grain};
    });
}

// The gun sight's reticle, stretched over the sight's picture: a broken cross with range ticks
// below the centre, dark on a transparent ground, so that it reads against sky and grass alike.
Image reticle() {
    const int n = 512, c = n / 2, half = 1, gap = 14;
    Image img(n, 4);
    const Rgb ink{0.05f, 0.05f, 0.05f};
    auto bar = [&](int x0, int x1, int y0, int y1) {
        for (int y = std::max(0, y0); y <= std::min(n - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(n - 1, x1); ++x) img.set(x, y, ink, 0.9f);
    };
    bar(0, c - gap, c - half, c + half);     // left arm
    bar(c + gap, n - 1, c - half, c + half); // right arm
    bar(c - half, c + half, c + gap, n - 1); // lower arm (rows grow downwards in the file)
    for (int i = 1; i <= 4; ++i) {           // range ticks on the lower arm
        const int y = c + gap + i * 24, w = i % 2 ? 10 : 18;
        bar(c - w, c + w, y - half, y + half);
    }
    bar(c - 3, c + 3, c - 3, c + 3); // the aiming point
    return img;
}

// The turret's aim marker: a white ring that the game tints.
Image aimMarker() {
    const int n = 64;
    Image img(n, 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - n / 2.0f, dy = static_cast<float>(y) + 0.5f - n / 2.0f;
            const float d = std::fabs(std::sqrt(dx * dx + dy * dy) - 26.0f);
            if (d < 3.0f) img.set(x, y, {1, 1, 1}, std::clamp(3.0f - d, 0.0f, 1.0f));
        }
    return img;
}

/// The position marker: a white arrowhead pointing down with a dark rim, so that it reads against sky
/// and grass alike. The marker tints it and turns it to point left or right.
Image markerArrow() {
    const int n = 64;
    Image img(n, 4);
    // Corners in picture coordinates (y down): the base along the top, the tip at the bottom.
    const float cx[3] = {8.0f, 56.0f, 32.0f}, cy[3] = {12.0f, 12.0f, 56.0f};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            // Signed distance to the triangle's sides (negative inside), the largest of the three.
            float d = -1e9f;
            for (int i = 0; i < 3; ++i) {
                const int j = (i + 1) % 3;
                const float ex = cx[j] - cx[i], ey = cy[j] - cy[i];
                const float len = std::sqrt(ex * ex + ey * ey);
                // Outward normal of a clockwise-wound side in y-down coordinates.
                d = std::max(d, ((px - cx[i]) * -ey + (py - cy[i]) * ex) / len * -1.0f);
            }
            if (d > 1.0f) continue;
            const float alpha = std::clamp(1.0f - d, 0.0f, 1.0f);
            const float rim = 3.5f;
            const float white = std::clamp(-d - rim + 0.5f, 0.0f, 1.0f);
            const float v = 0.08f + 0.92f * white;
            img.set(x, y, {v, v, v}, alpha);
        }
    return img;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_textures <output folder>\n");
        return 1;
    }
    const std::filesystem::path out = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    struct Item {
        const char* name;
        Image image;
    };
    const Item items[] = {
        {"ground_grass.png", grass()},
        {"ground_dirt.png", dirt()},
        {"ground_steppe.png", grass({0.42f, 0.38f, 0.20f}, {0.66f, 0.60f, 0.34f}, {0.50f, 0.40f, 0.27f})},
        {"ground_road.png", road()},
        {"ground_rock.png", rock()},
        {"ground_sand.png", sand()},
        {"ground_snow.png", snow()},
        {"camo_green.png", camouflage({{{0.33f, 0.38f, 0.22f}, {0.22f, 0.26f, 0.14f}, {0.42f, 0.36f, 0.24f}, {0.12f, 0.12f, 0.10f}}}, 101)},
        {"camo_desert.png", camouflage({{{0.72f, 0.62f, 0.44f}, {0.58f, 0.46f, 0.30f}, {0.80f, 0.74f, 0.58f}, {0.40f, 0.34f, 0.24f}}}, 202)},
        {"camo_winter.png", camouflage({{{0.86f, 0.87f, 0.88f}, {0.62f, 0.64f, 0.64f}, {0.92f, 0.93f, 0.95f}, {0.30f, 0.32f, 0.30f}}}, 303)},
        {"track.png", track()},
        {"reticle.png", reticle()},
        {"aim_marker.png", aimMarker()},
        {"marker_arrow.png", markerArrow()},
    };
    for (const Item& item : items)
        if (!item.image.write(out / item.name)) {
            std::fprintf(stderr, "make_textures: cannot write %s\n", (out / item.name).string().c_str());
            return 1;
        }
    return 0;
}
