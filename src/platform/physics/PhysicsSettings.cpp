// The scene file's physics settings. Kept apart from the backend so that the JSON header and the
// physics headers do not meet in one translation unit.
#include "platform/physics/PhysicsWorld.h"

#include <nlohmann/json.hpp>

#include <string>

namespace platform {

std::string PhysicsWorld::configure(std::string_view text) {
    using nlohmann::json;
    json j;
    try {
        j = json::parse(text);
    } catch (const std::exception& e) {
        return std::string("the physics settings are not JSON: ") + e.what();
    }
    if (!j.is_object()) return "the physics settings must be an object";
    PhysicsSettings s = settings_;
    std::string errors;
    auto fail = [&](const std::string& key, const std::string& why) {
        if (!errors.empty()) errors += "; ";
        errors += "\"" + key + "\" " + why;
    };
    auto number = [&](const std::string& key, float& out, float lo, float hi) {
        const auto it = j.find(key);
        if (it == j.end()) return;
        if (!it->is_number() || it->get<double>() < lo || it->get<double>() > hi)
            return fail(key, "must be a number in " + std::to_string(lo) + ".." + std::to_string(hi) + "; it stays " +
                                 std::to_string(out));
        out = it->get<float>();
    };
    auto integer = [&](const std::string& key, int& out, int lo, int hi) {
        const auto it = j.find(key);
        if (it == j.end()) return;
        if (!it->is_number_integer() || it->get<int>() < lo || it->get<int>() > hi)
            return fail(key, "must be a whole number in " + std::to_string(lo) + ".." + std::to_string(hi) +
                                 "; it stays " + std::to_string(out));
        out = it->get<int>();
    };
    for (const auto& [key, value] : j.items()) {
        static const char* known[] = {"gravity", "substeps", "solver_iterations", "split_impulse", "erp", "cfm",
                                      "sleep_threshold", "ignore_layer_collisions"};
        bool found = false;
        for (const char* k : known) found = found || key == k;
        if (!found)
            fail(key, "is not a physics setting (known: gravity, substeps, solver_iterations, split_impulse, erp, cfm, "
                      "sleep_threshold, ignore_layer_collisions)");
    }
    if (auto it = j.find("gravity"); it != j.end()) {
        if (it->is_array() && it->size() == 3 && (*it)[0].is_number() && (*it)[1].is_number() && (*it)[2].is_number())
            s.gravity = Vec3((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>());
        else fail("gravity", "must be three numbers");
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
    if (auto it = j.find("ignore_layer_collisions"); it != j.end()) {
        bool ok = it->is_array();
        if (ok)
            for (const auto& pair : *it) {
                if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() || !pair[1].is_number_integer() ||
                    pair[0].get<int>() < 0 || pair[0].get<int>() > 31 || pair[1].get<int>() < 0 || pair[1].get<int>() > 31) {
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
