#pragma once
// The Test Field's scene as the benchmarks stage it: read from the source tree's content, without the
// vehicles placed on it, for a benchmark to put its own tanks on.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

namespace bench_field {

inline nlohmann::json testFieldWithoutVehicles() {
    std::ifstream in(TANKS_SOURCE_DIR "/content/scenes/test_field.json");
    nlohmann::json scene = nlohmann::json::parse(in);
    auto& objects = scene["objects"];
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [](const nlohmann::json& o) { return o.contains("template"); }),
                  objects.end());
    return scene;
}

} // namespace bench_field
