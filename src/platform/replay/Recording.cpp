/*
 * Turns a recorded run into a text file of lines and back again. addFrame() packs frames into runs
 * of one frame time, recordingText() writes the header, stored values, runs and state checks, and
 * saveRecording() puts that text on disk; loadRecording() reads a file and hands it to
 * parseRecording(), which stops at the first line that breaks a rule. Writer and parser must
 * change together: a state check lists just the objects that differ from the check before, so both
 * sides carry a running list, and the end line holds a frame count and a checksum of the text
 * before it.
 */
#include "platform/replay/Recording.h"

#include "platform/input/Input.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef TANKS_BUILD_VERSION
#define TANKS_BUILD_VERSION "unknown"
#endif

namespace platform {

namespace {

constexpr std::string_view kMagic = "tanks-recording";
// Far beyond an hours-long battle (a 10-minute one is a few hundred KB), so that a hostile size is
// refused before it is read.
constexpr uintmax_t kMaxFileBytes = 256u << 20;
constexpr int64_t kMaxFrames = int64_t(1) << 40;
// Frame times a run may have: from the shortest --dt allows to a window's frame held up for an hour.
constexpr double kMinDt = 1e-6, kMaxDt = 3600.0;

// The start value and the factor are part of the file format: if either changes, the checksums of
// existing files no longer match. The cast stops bytes above 0x7f from being sign-extended, which
// would make the result depend on whether char is signed.
uint64_t fnv(std::string_view text) {
    uint64_t h = 1469598103934665603ull;
    for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

std::string hex(uint64_t v, int digits) {
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%0*llx", digits, static_cast<unsigned long long>(v));
    return buffer;
}

// Cuts off the text up to the first space and leaves the rest: "h 40 ff 3" gives "h" and leaves
// "40 ff 3". Without a space it takes everything; two spaces in a row give an empty word, which
// readWhole() refuses.
std::string_view word(std::string_view& text) {
    const size_t space = text.find(' ');
    const std::string_view w = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    return w;
}

// The number must fill the text: "12x", " 12", "+12" and an empty text fail, and so does a value
// that does not fit N.
template <class N> bool readWhole(std::string_view text, N& out, int base = 10) {
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return !text.empty() && ec == std::errc() && p == text.data() + text.size();
}

bool readDouble(std::string_view text, double& out) {
    const std::string s(text);
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size();
}

std::string dtText(double dt) {
    const double us = std::round(dt / Recording::kMicro);
    // Whole microseconds are used only when they multiply back to the very same double. A frame
    // time of 1/60 s does not, so it is written as a hex float, which strtod reads back bit for
    // bit.
    if (us >= 1.0 && us <= 3.6e9 && us * Recording::kMicro == dt) return std::to_string(static_cast<int64_t>(us));
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%a", dt);
    return buffer;
}

bool readDt(std::string_view text, double& dt) {
    int64_t us = 0;
    // A plain integer means microseconds and anything else seconds, so "1" is a microsecond and
    // "1.0" a second. strtod also accepts inf and nan, which the test below refuses.
    if (readWhole(text, us)) dt = static_cast<double>(us) * Recording::kMicro;
    else if (!readDouble(text, dt)) return false;
    return std::isfinite(dt) && dt >= kMinDt && dt <= kMaxDt;
}

} // namespace

std::string_view buildVersion() { return TANKS_BUILD_VERSION; }

// Line breaks would split a line, and a bare % would be read as an escape. With spaces set, "a b%"
// becomes "a%20b%25", which word() takes in one piece. Bytes from 0x80 up pass unchanged, so UTF-8
// text stays readable.
std::string escapeText(std::string_view text, bool spaces) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '%' || (spaces && c == ' ')) {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out;
}

bool unescapeText(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        // A % needs two digits behind it: in "%4" i + 2 equals the size, so the text is refused.
        // On false, out holds what was decoded so far.
        if (i + 2 >= text.size() || !readWhole(text.substr(i + 1, 2), value, 16)) return false;
        out += static_cast<char>(value);
        i += 2;
    }
    return true;
}

// A run's input belongs to its first frame, so a frame with input must open a new run. Three quiet
// frames, one with input and another quiet one, all of the same dt, give runs of 3 and 2.
void Recording::addFrame(double dt, std::vector<std::string> input) {
    if (input.empty() && !runs.empty() && runs.back().dt == dt) {
        ++runs.back().count;
        return;
    }
    runs.push_back({dt, 1, std::move(input)});
}

int64_t Recording::frameCount() const {
    int64_t n = 0;
    for (const Run& r : runs) n += r.count;
    return n;
}

double Recording::duration() const {
    // For the log: close to the run's own sum of frame times, not bit for bit.
    double t = 0.0;
    for (const Run& r : runs) t += r.dt * static_cast<double>(r.count);
    return t;
}

std::string recordingText(const Recording& r) {
    std::string out;
    // Writes the current version whatever r.version says, since the lines below follow the current
    // format.
    out += std::string(kMagic) + " " + std::to_string(Recording::kVersion) + "\n";
    out += "build " + escapeText(r.build, false) + "\n";
    out += "scene " + escapeText(r.scene, false) + "\n";
    out += "seed " + std::to_string(r.seed) + "\n";
    out += std::string("autoplay ") + (r.autoplay ? "1" : "0") + "\n";
    for (const auto& e : r.store) {
        using K = KeyValueStore::Entry::Kind;
        // The parser ends the key at the next space, so spaces in it are escaped; the value comes
        // last and may keep its own.
        const std::string key = escapeText(e.key, true);
        char buffer[40];
        switch (e.kind) {
        case K::Int: out += "store i " + key + " " + std::to_string(e.value) + "\n"; break;
        case K::Float:
            std::snprintf(buffer, sizeof buffer, "%a", static_cast<double>(e.real));
            out += "store f " + key + " " + (std::isnan(e.real) ? std::string("nan") : std::string(buffer)) + "\n";
            break;
        // The = shows that a text is there, so an empty one still differs from a missing one.
        case K::Text: out += "store s " + key + " =" + escapeText(e.text, false) + "\n"; break;
        }
    }
    // The checks come after the frame they follow; only the roots whose hash changed are listed.
    size_t nextCheck = 0;
    int64_t frame = 0;
    std::vector<StateHash::Root> last;
    // Expects the checks in rising frame order from 1 on. Checks beyond the last frame are not
    // written.
    auto checksUpTo = [&](int64_t upTo) {
        while (nextCheck < r.checks.size() && r.checks[nextCheck].frame <= upTo) {
            const auto& c = r.checks[nextCheck++];
            out += "h " + std::to_string(c.frame) + " " + hex(c.state.total, 16) + " " +
                   std::to_string(c.state.roots.size()) + "\n";
            for (size_t i = 0; i < c.state.roots.size(); ++i) {
                const auto& root = c.state.roots[i];
                // With 3 objects of which the second changed, the h line still says 3 but a single
                // o line follows, with index 1. The name is compared too, since another object may
                // have moved into the place.
                if (i < last.size() && last[i].hash == root.hash && last[i].name == root.name) continue;
                out += "o " + std::to_string(i) + " " + hex(root.hash, 8) + " " + escapeText(root.name, false) + "\n";
            }
            last = c.state.roots;
        }
    };
    for (const auto& run : r.runs) {
        for (const auto& line : run.input) out += line + "\n";
        // A check in the middle of a run splits it, so that it follows its own frame.
        int64_t left = run.count;
        while (left > 0) {
            int64_t n = left;
            // A run of 100 frames with a check after frame 40 is written as 40 frames, the check,
            // then 60 frames. A check on the run's last frame needs no split.
            if (nextCheck < r.checks.size() && r.checks[nextCheck].frame > frame &&
                r.checks[nextCheck].frame < frame + left)
                n = r.checks[nextCheck].frame - frame;
            out += "f " + dtText(run.dt) + (n > 1 ? "*" + std::to_string(n) : "") + "\n";
            frame += n;
            left -= n;
            checksUpTo(frame);
        }
    }
    // fnv(out) is worked out before this line is appended, so the checksum covers the text up to
    // the end line; the parser hashes the same range.
    out += "end " + std::to_string(frame) + " " + hex(fnv(out), 16) + "\n";
    return out;
}

bool saveRecording(const Recording& recording, const std::filesystem::path& file, std::string& error) {
    // Written beside and renamed over, so that a failed write never leaves half a recording.
    std::filesystem::path temp = file;
    temp += ".part";
    {
        // The block closes the file before the rename. Flushing before the test brings a failed
        // write, such as on a full disk, to light while the old recording is still in place.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << recordingText(recording);
        out.flush();
        if (!out) {
            error = "The recording cannot be written to '" + file.string() + "'.";
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        error = "The recording cannot be written to '" + file.string() + "' (" + ec.message() + ").";
        // Comes after the message is built, because remove() overwrites ec.
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

// Works through the text line by line and returns nothing on the first fault, with the line number
// in error. With verifyChecksum false the sum is not compared, but the end line and its frame
// count are still required.
std::optional<Recording> parseRecording(std::string_view text, std::string_view fileName, std::string& error,
                                        bool verifyChecksum) {
    Recording r;
    int number = 0;
    size_t at = 0;
    auto refuse = [&](const std::string& why) -> std::optional<Recording> {
        error = std::string(fileName) + ", line " + std::to_string(number) + ": " + why + "; the recording is refused.";
        return std::nullopt;
    };
    bool haveBuild = false, haveScene = false, haveSeed = false, haveAutoplay = false, ended = false, inBody = false;
    std::vector<std::string> pending; // input lines of the next frame
    // The object list as it stands after the lines read so far. rootKnown marks the entries that
    // have had an o line; entries added by a larger count start out unknown.
    std::vector<StateHash::Root> roots;
    std::vector<bool> rootKnown;
    int64_t frames = 0;
    while (at < text.size()) {
        const size_t eol = text.find('\n', at);
        if (eol == std::string_view::npos) {
            ++number;
            return refuse("the file is cut short (its last line does not end)");
        }
        const size_t lineStart = at;
        std::string_view line = text.substr(at, eol - at);
        at = eol + 1;
        ++number;
        if (ended) return refuse("there is more after the end line");
        if (number == 1) {
            std::string_view rest = line;
            if (word(rest) != kMagic) return refuse("this is not a recording of the game");
            int version = 0;
            if (!readWhole(rest, version)) return refuse("the version is not a whole number");
            if (version < Recording::kOldestVersion || version > Recording::kVersion)
                return refuse("the recording is of version " + std::to_string(version) + "; this build reads versions " +
                              std::to_string(Recording::kOldestVersion) + " to " + std::to_string(Recording::kVersion));
            r.version = version;
            continue;
        }
        std::string_view rest = line;
        const std::string_view kind = word(rest);
        const bool autoplayLine = kind == "autoplay" && r.version >= 2; // version 1 had none
        const bool header = kind == "build" || kind == "scene" || kind == "seed" || kind == "store" || autoplayLine;
        if (header && inBody) return refuse("'" + std::string(kind) + "' belongs before the first frame");
        // The first line that is not a header line closes the header, so a later store or seed
        // line is refused. The autoplay line may be missing; r.autoplay then keeps its default.
        if (!header) {
            if (!haveBuild || !haveScene || !haveSeed) return refuse("the build, scene and seed lines must come first");
            inBody = true;
        }
        if (kind == "build" || kind == "scene") {
            bool& have = kind == "build" ? haveBuild : haveScene;
            if (have) return refuse("a second " + std::string(kind) + " line");
            if (!unescapeText(rest, kind == "build" ? r.build : r.scene))
                return refuse("the " + std::string(kind) + " is badly escaped");
            if (kind == "scene" && r.scene.empty()) return refuse("the scene is empty");
            have = true;
        } else if (kind == "seed") {
            if (haveSeed) return refuse("a second seed line");
            if (!readWhole(rest, r.seed)) return refuse("the seed is not a whole number");
            haveSeed = true;
        } else if (autoplayLine) {
            if (haveAutoplay) return refuse("a second autoplay line");
            if (rest != "0" && rest != "1") return refuse("autoplay is 0 or 1");
            r.autoplay = rest == "1";
            haveAutoplay = true;
        } else if (kind == "store") {
            const std::string_view type = word(rest);
            KeyValueStore::Entry e;
            if (!unescapeText(word(rest), e.key) || e.key.empty()) return refuse("a stored key is missing or badly escaped");
            double real = 0.0;
            if (type == "i") {
                e.kind = KeyValueStore::Entry::Kind::Int;
                if (!readWhole(rest, e.value)) return refuse("the stored integer is unreadable");
            } else if (type == "f") {
                e.kind = KeyValueStore::Entry::Kind::Float;
                if (rest == "nan") real = std::nan("");
                else if (!readDouble(rest, real) || std::isnan(real)) return refuse("the stored float is unreadable");
                e.real = static_cast<float>(real);
                // The value must survive the trip to float: 0x1p-1 passes, while 0.1 is refused
                // because no float equals that double.
                if (!std::isnan(real) && static_cast<double>(e.real) != real) return refuse("the stored float is not a float");
            } else if (type == "s") {
                e.kind = KeyValueStore::Entry::Kind::Text;
                if (!rest.starts_with('=') || !unescapeText(rest.substr(1), e.text)) return refuse("the stored text is unreadable");
            } else {
                return refuse("a stored value is of type i, f or s");
            }
            r.store.push_back(std::move(e));
        } else if (kind == "e" || kind == "w") {
            std::string why;
            if (!Input::checkRecordedLine(line, why)) return refuse(why);
            pending.emplace_back(line);
        } else if (kind == "f") {
            const size_t star = rest.find('*');
            double dt = 0.0;
            int64_t count = 1;
            if (!readDt(rest.substr(0, star), dt)) return refuse("a frame time must be from 1 microsecond to an hour");
            if (star != std::string_view::npos && (!readWhole(rest.substr(star + 1), count) || count < 1))
                return refuse("a frame count must be a whole number of 1 or more");
            // Written as a subtraction so that a huge count cannot overflow the sum.
            if (count > kMaxFrames - frames) return refuse("too many frames");
            // Quiet frames of the same dt join the last run, which undoes the splits made for
            // checks. The clear() below is needed because a moved-from vector need not be empty.
            if (!pending.empty() || r.runs.empty() || r.runs.back().dt != dt) r.runs.push_back({dt, 0, std::move(pending)});
            r.runs.back().count += count;
            pending.clear();
            frames += count;
        } else if (kind == "h") {
            Recording::Check c;
            size_t count = 0;
            if (!readWhole(word(rest), c.frame) || !readWhole(word(rest), c.state.total, 16) || !readWhole(rest, count))
                return refuse("a state hash needs a frame, a hash and a count of objects");
            if (c.frame != frames || frames == 0 || (!r.checks.empty() && r.checks.back().frame >= c.frame))
                return refuse("the state hash is not of the frame before it");
            // A new object needs a line of its own, so a count beyond what the rest of the file can hold
            // is damage.
            if (count > roots.size() && count - roots.size() > (text.size() - at) / 6)
                return refuse("the count of objects is beyond what the file holds");
            if (!r.checks.empty()) {
                // The last check's objects are complete: each had a line in it or before.
                for (bool known : rootKnown)
                    if (!known) return refuse("an object of the state hash before has no hash");
                // A check receives its objects here, once its o lines have been read; objects
                // without a line keep the hash from an earlier check.
                r.checks.back().state.roots = roots;
            }
            // The size test above bounds this growth: the shortest object line, "o 0 0" with its
            // line end, takes 6 bytes, so 600 bytes left allow 100 new objects.
            roots.resize(count);
            rootKnown.resize(count, false);
            r.checks.push_back(std::move(c));
        } else if (kind == "o") {
            if (r.checks.empty() || !pending.empty()) return refuse("an object's hash must follow a state hash");
            size_t index = 0;
            uint32_t hash = 0;
            if (!readWhole(word(rest), index) || !readWhole(word(rest), hash, 16))
                return refuse("an object's hash needs an index and a hash");
            if (index >= roots.size()) return refuse("the object's index is beyond the count of objects");
            if (!unescapeText(rest, roots[index].name)) return refuse("the object's name is badly escaped");
            roots[index].hash = hash;
            rootKnown[index] = true;
        } else if (kind == "end") {
            int64_t count = 0;
            uint64_t sum = 0;
            if (!readWhole(word(rest), count) || !readWhole(rest, sum, 16)) return refuse("the end line needs a frame count and a checksum");
            if (count != frames) return refuse("the end line counts " + std::to_string(count) + " frames, the file holds " + std::to_string(frames));
            if (verifyChecksum && sum != fnv(text.substr(0, lineStart)))
                return refuse("the checksum does not match: the file is damaged");
            if (!pending.empty()) return refuse("input after the last frame");
            // No further h line comes to fill in the last check, so it is done here; whether its
            // objects are known is tested after the loop.
            if (!r.checks.empty()) r.checks.back().state.roots = roots;
            ended = true;
        } else {
            return refuse("'" + std::string(kind.substr(0, 20)) + "' is not a line of a recording");
        }
    }
    if (number == 0) return refuse("the file is empty");
    if (!ended) return refuse("the file is cut short (it has no end line)");
    for (bool known : rootKnown)
        if (!known) return refuse("an object of the last state hash has no hash");
    return r;
}

std::optional<Recording> loadRecording(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        error = file.string() + ": there is no recording file there.";
        return std::nullopt;
    }
    // If the size cannot be had, file_size() returns the largest uintmax_t, so that case is
    // refused here as well.
    if (std::filesystem::file_size(file, ec) > kMaxFileBytes) {
        error = file.string() + ": the file is too large to be a recording.";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // A file that did not open has its fail bit set without the end bit. An empty file passes
    // here, and parseRecording() refuses it.
    if (!in && !in.eof()) {
        error = file.string() + ": the recording cannot be read.";
        return std::nullopt;
    }
    return parseRecording(ss.str(), file.string(), error);
}

} // namespace platform
