// Reads the input configuration:
//
//     { "axes": [
//         { "name": "Horizontal", "negative": ["left", "a"], "positive": ["right", "d"],
//           "gravity": 3, "sensitivity": 3, "dead": 0.001, "snap": true },
//         { "name": "Horizontal", "analog": "pad leftx", "dead": 0.19, "sensitivity": 1 } ] }
//
// Digital sources are key names in lower case, "mouse 0".."mouse 2" or "pad BUTTON" (SDL game controller
// button names: "a", "leftshoulder" ...). Analog sources are "pad AXIS" ("leftx", "lefty", "rightx",
// "righty", "lefttrigger", "righttrigger"), "mouse x", "mouse y" and "mouse wheel".

#include "platform/content/JsonDepth.h"
#include "platform/input/InputInternal.h"

#include <nlohmann/json.hpp>

namespace platform {

using json = nlohmann::json;

// Checks each entry while reading it and stops at the first problem, so the caller gets the
// complete list in file order or nothing. On failure `error` joins file, place and reason, as in
// "input.json: /axes/2/dead: a number of 0 or more is needed"; on success it is left untouched.
// Entries that share a name stay separate bindings.
std::optional<std::vector<AxisBinding>> parseInputConfig(std::string_view text, std::string_view fileName,
                                                         std::string& error) {
    auto fail = [&](const std::string& where, const std::string& why) -> std::optional<std::vector<AxisBinding>> {
        error = std::string(fileName) + ": " + where + ": " + why;
        return std::nullopt;
    };
    // Runs on the raw text, before the parse, so that a text nested too deeply is never built into
    // a tree.
    if (jsonTooDeepAt(text))
        return fail("the file", "it is nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
    // The `false` turns exceptions off; a syntax error then yields a discarded value, which the
    // next line tests.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) return fail("the file", "it is not valid JSON");
    // The order matters: `root` is const, and indexing a const object by a missing key is
    // undefined in this library. An empty list passes and gives no bindings.
    if (!root.is_object() || !root.contains("axes") || !root["axes"].is_array())
        return fail("/axes", "the file needs a list \"axes\"");

    std::vector<AxisBinding> out;
    const json& axes = root["axes"];
    for (size_t i = 0; i < axes.size(); ++i) {
        const json& a = axes[i];
        const std::string at = "/axes/" + std::to_string(i);
        if (!a.is_object()) return fail(at, "an entry must be an object");
        // A field that the entry leaves out keeps the default from AxisBinding, such as gravity 3
        // or dead 0.001.
        AxisBinding b;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const std::string& key = it.key();
            const json& v = it.value();
            const std::string where = at + "/" + key;
            if (key == "name") {
                if (!v.is_string() || v.get<std::string>().empty()) return fail(where, "a name must be a text");
                b.name = v.get<std::string>();
            } else if (key == "positive" || key == "negative") {
                if (!v.is_array()) return fail(where, "a list of source names is needed");
                auto& list = key == "positive" ? b.positive : b.negative;
                for (const auto& s : v) {
                    if (!s.is_string()) return fail(where, "a source name must be a text");
                    list.push_back(s.get<std::string>());
                }
            } else if (key == "analog") {
                if (!v.is_string()) return fail(where, "an analog source must be a text");
                const std::string s = v.get<std::string>();
                // More than four characters means that something must follow "pad ". The axis name
                // itself is not checked here, so "pad foo" passes.
                if (s != "mouse x" && s != "mouse y" && s != "mouse wheel" && (s.size() <= 4 || s.compare(0, 4, "pad ") != 0))
                    return fail(where, "'" + s + "' is not \"pad AXIS\", \"mouse x\", \"mouse y\" or \"mouse wheel\"");
                b.analog = s;
            } else if (key == "gravity" || key == "sensitivity" || key == "dead") {
                if (!v.is_number() || v.get<double>() < 0.0) return fail(where, "a number of 0 or more is needed");
                (key == "gravity" ? b.gravity : key == "sensitivity" ? b.sensitivity : b.dead) = v.get<float>();
            } else if (key == "snap" || key == "invert") {
                if (!v.is_boolean()) return fail(where, "true or false is needed");
                (key == "snap" ? b.snap : b.invert) = v.get<bool>();
            } else {
                // An unknown field refuses the whole file, so a misspelt "gravty" is reported
                // instead of silently leaving the default in force.
                return fail(where, "'" + key + "' is not a field of an input entry");
            }
        }
        // Tested after the loop because fields may come in any order.
        if (b.name.empty()) return fail(at, "the entry has no \"name\"");
        out.push_back(std::move(b));
    }
    return out;
}

} // namespace platform
