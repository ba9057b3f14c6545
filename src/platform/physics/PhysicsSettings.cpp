// The scene file's physics settings. Kept apart from the backend so that the JSON header and the
// physics headers do not meet in one translation unit.
#include "platform/content/JsonDepth.h"
#include "platform/physics/PhysicsWorld.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <string>

namespace platform {

std::string PhysicsWorld::configure(std::string_view text) {
    using nlohmann::json;
    // About a hundred times the Earth's: anything more is a typing slip, not a level.
    constexpr double kMaxGravity = 1000.0;
    if (jsonTooDeepAt(text)) return "the physics settings are nested too deep";
    json j;
    try {
        j = json::parse(text);
    } catch (const std::exception& e) {
        return std::string("the physics settings are not JSON: ") + e.what();
    }
    if (!j.is_object()) return "the physics settings must be an object";
    PhysicsSettings s = settings_;
    std::string errors;
    auto show = [](double v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return std::string(buffer);
    };
    auto fail = [&](const std::string& key, const std::string& why) {
        if (!errors.empty()) errors += "; ";
        errors += "\"" + key + "\" " + why;
    };
    auto number = [&](const std::string& key, float& out, float lo, float hi) {
        const auto it = j.find(key);
        if (it == j.end()) return;
        if (!it->is_number() || it->get<double>() < lo || it->get<double>() > hi)
            return fail(key, "must be a number in " + show(lo) + ".." + show(hi) + "; it stays " + show(out));
        out = it->get<float>();
    };
    // Read as 64 bits, so that a huge integer cannot wrap into the range (an unsigned one past the
    // signed range reads negative, and every range here starts at 0 or more).
    auto wholeIn = [](const json& v, int lo, int hi) {
        return v.is_number_integer() && v.get<int64_t>() >= lo && v.get<int64_t>() <= hi;
    };
    auto integer = [&](const std::string& key, int& out, int lo, int hi) {
        const auto it = j.find(key);
        if (it == j.end()) return;
        if (!wholeIn(*it, lo, hi))
            return fail(key, "must be a whole number in " + std::to_string(lo) + ".." + std::to_string(hi) +
                                 "; it stays " + std::to_string(out));
        out = it->get<int>();
    };
    for (const auto& [key, value] : j.items()) {
        static const char* known[] = {"gravity", "substeps", "solver_iterations", "split_impulse", "erp", "cfm",
                                      "sleep_threshold", "ignore_layer_collisions", "free_hinge_erp",
                                      "free_hinge_correction"};
        bool found = false;
        for (const char* k : known) found = found || key == k;
        if (!found)
            fail(key, "is not a physics setting (known: gravity, substeps, solver_iterations, split_impulse, erp, cfm, "
                      "sleep_threshold, ignore_layer_collisions, free_hinge_erp, free_hinge_correction)");
    }
    if (auto it = j.find("gravity"); it != j.end()) {
        // A number past the float range would become infinite and freeze every body where it spawned.
        bool ok = it->is_array() && it->size() == 3;
        for (size_t i = 0; ok && i < 3; ++i)
            ok = (*it)[i].is_number() && std::abs((*it)[i].get<double>()) <= kMaxGravity;
        if (ok) s.gravity = Vec3((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>());
        else
            fail("gravity", "must be three numbers from " + show(-kMaxGravity) + " to " + show(kMaxGravity) +
                                " m/s^2; it stays [" + show(s.gravity.x) + ", " + show(s.gravity.y) + ", " +
                                show(s.gravity.z) + "]");
    }
    integer("substeps", s.substeps, 1, 16);
    integer("solver_iterations", s.solverIterations, 1, 255);
    if (auto it = j.find("split_impulse"); it != j.end()) {
        if (it->is_boolean()) s.splitImpulse = it->get<bool>();
        else fail("split_impulse", "must be true or false");
    }
    number("erp", s.erp, 0.0f, 1.0f);
    number("cfm", s.cfm, 0.0f, 1.0f);
    number("sleep_threshold", s.sleepThreshold, 0.0f, 1e6f);
    number("free_hinge_erp", s.freeHingeErp, 0.0f, 1.0f);
    number("free_hinge_correction", s.freeHingeCorrection, 0.0f, 1e3f);
    if (auto it = j.find("ignore_layer_collisions"); it != j.end()) {
        bool ok = it->is_array();
        if (ok)
            for (const auto& pair : *it) {
                if (!pair.is_array() || pair.size() != 2 || !wholeIn(pair[0], 0, 31) || !wholeIn(pair[1], 0, 31)) {
                    ok = false;
                    continue;
                }
                ignoreLayerCollision(pair[0].get<int>(), pair[1].get<int>(), true);
            }
        if (!ok) fail("ignore_layer_collisions", "must be a list of layer pairs [a, b] with layers 0..31");
    }
    setSettings(s);
    return errors;
}

} // namespace platform
