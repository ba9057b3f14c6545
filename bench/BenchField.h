#pragma once
// The Test Field's scene as the benchmarks stage it: read from the source tree's content, without the
// vehicles placed on it, for a benchmark to put its own tanks on; a grid of light tanks on it, and
// the scripted orders the tank benchmarks drive them by.

#include "support/AIBattle.h"

#include "mobility/Drive_Control_CS.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

namespace bench_field {

/// True when a text anywhere in `v` (names of objects aside) names one of `gone`, or a path under one.
inline bool refersTo(const nlohmann::json& v, const std::set<std::string>& gone) {
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        return gone.count(s) > 0 || gone.count(s.substr(0, s.find('/'))) > 0;
    }
    if (v.is_array())
        return std::any_of(v.begin(), v.end(), [&](const nlohmann::json& x) { return refersTo(x, gone); });
    if (v.is_object())
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.key() != "name" && refersTo(it.value(), gone)) return true;
    return false;
}

/// The Test Field without its vehicles, and without the scripted events that name them (or name
/// another event that goes), so that no reference is left dangling.
inline nlohmann::json testFieldWithoutVehicles() {
    std::ifstream in(TANKS_SOURCE_DIR "/content/scenes/test_field.json");
    nlohmann::json scene = nlohmann::json::parse(in);
    auto& objects = scene["objects"];
    std::set<std::string> gone;
    for (const auto& o : objects)
        if (o.contains("template")) gone.insert(o.value("name", ""));
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (auto it = objects.begin(); it != objects.end();) {
            if (it->contains("template") || refersTo(*it, gone)) {
                dropped = dropped || gone.insert(it->value("name", "")).second;
                it = objects.erase(it);
            } else {
                ++it;
            }
        }
    }
    return scene;
}

/// Overrides the friction of the light tank `tank`'s wheels (the hull's material that they use).
inline void setWheelFriction(nlohmann::json& tank, double friction) {
    tank["overrides"]["MainBody/Materials"]["PhysicMaterial"] = {{"Dynamic_Friction", friction},
                                                                 {"Static_Friction", friction}};
}

/// The Test Field without its vehicles, with `count` light tanks in a grid south of the start.
/// `substeps` above 0 and `iterations` above 0 replace the scene's internal steps and the tanks'
/// solver iterations; `physics` adds to the scene's physics settings; `wheelFriction` above 0
/// replaces the friction of the tanks' wheels.
inline std::string fieldWith(int count, int substeps = 0, int iterations = 0,
                             const nlohmann::json& physics = nlohmann::json::object(), double wheelFriction = 0) {
    nlohmann::json scene = testFieldWithoutVehicles();
    if (substeps > 0) scene["settings"]["physics"]["substeps"] = substeps;
    if (iterations > 0) scene["settings"]["physics"]["solver_iterations"] = iterations;
    scene["settings"]["physics"].update(physics);
    auto& objects = scene["objects"];
    for (int i = 0; i < count; ++i) {
        // ID 0: no tank is current, so the orders written below are the only ones the drives follow.
        objects.push_back({{"name", "Tank_" + std::to_string(i)},
                           {"template", "templates/tanks/Light_Tank"},
                           {"position", {static_cast<double>(i % 8) * 6.0 - 21.0, 0.0, static_cast<double>(i / 8) * 12.0 - 140.0}},
                           {"overrides", {{"", {{"Tank_ID_Control_CS", {{"Tank_ID", 0}}}}}}}});
        if (iterations > 0) objects.back()["overrides"]["MainBody"]["MainBody_Setting_CS"]["SIC"] = iterations;
        if (wheelFriction > 0) setWheelFriction(objects.back(), wheelFriction);
    }
    return scene.dump();
}

/// The Test Field without its vehicles, with `count` AI light tanks in two lines 260 m apart, each
/// side sent to the other's line.
inline std::string fieldWithBattle(int count) {
    nlohmann::json scene = testFieldWithoutVehicles();
    auto& objects = scene["objects"];
    objects.push_back(nlohmann::json::parse(ai_battle::pack("Blue_Route", {{-40, 380}, {40, 380}})));
    objects.push_back(nlohmann::json::parse(ai_battle::pack("Red_Route", {{40, 120}, {-40, 120}})));
    const int perSide = count / 2;
    for (int i = 0; i < count; ++i) {
        const bool blue = i < perSide;
        const int k = blue ? i : i - perSide;
        const float x = (static_cast<float>(k) - static_cast<float>(perSide - 1) / 2.0f) * 14.0f;
        const std::string fields = std::string(R"("WayPoint_Pack": ")") + (blue ? "Blue_Route" : "Red_Route") +
                                   R"(", "Patrol_Type": 0, "Visibility_Radius": 200, "Approach_Distance": 80, )"
                                   R"("OpenFire_Distance": 220, "Face_Enemy": true, "Attack_Multiplier": 0)";
        objects.push_back(nlohmann::json::parse(ai_battle::tank((blue ? "Blue_" : "Red_") + std::to_string(k),
                                                                "Light_Tank_AI", {x, blue ? 120.0f : 380.0f},
                                                                blue ? 0.0f : 180.0f, blue ? 0 : 1, fields)));
    }
    return scene.dump();
}

/// Makes the scene of `text` the engine's; false (and the benchmark skipped with the reason) when
/// it cannot be read.
inline bool openField(platform::Engine& engine, const std::string& text, benchmark::State& state) {
    platform::ContentError error;
    auto parsed = platform::ContentLibrary::parseText(text, "bench_field.json", false, error, &engine.content());
    if (!parsed) {
        state.SkipWithError(error.message().c_str());
        return false;
    }
    engine.newEmptyScene("Bench");
    engine.content().buildScene(*engine.scene(), *parsed);
    return true;
}

/// Orders by the second of the run: ahead, ahead, pivot left, ahead, pivot right, stop; each tank is
/// a second out of step with the previous one so that the field is never all doing the same.
inline void order(Morvane::Drokka::Drive_Control_CS& d, int second) {
    switch (second % 6) {
    case 0: case 1: case 3: d.L_Input_Rate = -1; d.R_Input_Rate = 1; d.Stop_Flag = false; break;
    case 2: d.L_Input_Rate = 1; d.R_Input_Rate = 1; d.Stop_Flag = false; break;
    case 4: d.L_Input_Rate = -1; d.R_Input_Rate = -1; d.Stop_Flag = false; break;
    default: d.L_Input_Rate = 0; d.R_Input_Rate = 0; d.Stop_Flag = true; break;
    }
    d.L_Brake_Drag = d.R_Brake_Drag = 0;
}

/// No drive command: the tank stands.
inline void stand(Morvane::Drokka::Drive_Control_CS& d) {
    d.L_Input_Rate = d.R_Input_Rate = 0;
    d.L_Brake_Drag = d.R_Brake_Drag = 0;
    d.Stop_Flag = true;
}

} // namespace bench_field
