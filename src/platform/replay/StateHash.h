#pragma once
// A cheap fingerprint of a scene's simulation state, for checking that a replay runs as the recorded
// run did: every object's activity and local pose, its bodies' velocities and its components' enabled
// state and fields. One hash a top-level object (with everything below it), so that a mismatch names
// the objects that differ, and one for the whole.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class Scene;

struct StateHash {
    struct Root {
        std::string name;
        uint32_t hash = 0;
    };
    uint64_t total = 0;       // the roots' hashes in order, with the frame count and the game clock
    std::vector<Root> roots;  // in the scene's order of top-level objects
};

StateHash hashState(const Scene& scene);

} // namespace platform
