#pragma once
// A watch over the simulation for long and many-run checks: after every frame it looks at each rigid
// body of the scene and logs, once per body, one whose pose or velocity is no longer a number, that
// moves faster than any vehicle or debris can (a solver blow-up), or that has left the world. Shells
// fly at their muzzle speed by design and are checked for numbers only. The counts join the state dump.

#include "platform/core/Handle.h"
#include "platform/core/SceneSystem.h"

#include <string>
#include <vector>

namespace platform {
class Rigidbody;
}

struct BodyWatchCounts {
    int bodies = 0;          ///< The most bodies seen in one frame.
    int notANumber = 0;      ///< Bodies whose position or velocity was NaN or infinite.
    int exploded = 0;        ///< Bodies faster than kMaxSpeed or farther than kMaxDistance from the origin.
    double maxSpeed = 0.0;   ///< Over the bodies checked for speed. [Units: m/s]
    double maxDistance = 0.0; ///< From the origin, over every body. [Units: m]

    /// The "bodies" object of the state dump.
    std::string json() const;
};

class BodyWatch : public platform::EngineService {
public:
    static constexpr double kMaxSpeed = 200.0;    ///< [Units: m/s]
    static constexpr double kMaxDistance = 10000.0; ///< [Units: m]

    void endFrame(platform::Engine& engine) override;
    void sceneUnloading(platform::Scene& scene) override;

    /// Counted over every scene of the run.
    const BodyWatchCounts& counts() const { return counts_; }

private:
    BodyWatchCounts counts_;
    std::vector<platform::Rigidbody*> bodies_;
    std::vector<platform::Ref<platform::Rigidbody>> reported_; ///< Logged once each; few, if any.
};
