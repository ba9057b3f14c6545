#pragma once
#include <cstdint>

namespace platform {

/// The clocks of the frame loop. Game time is real time capped at `maximumDeltaTime` and scaled by
/// `timeScale`; at time scale 0 nothing that counts game time moves.
struct Time {
    /// Game seconds of this frame; inside a physics step, the fixed step.
    float deltaTime = 0.0f;
    /// Real seconds of this frame, neither capped nor scaled.
    float unscaledDeltaTime = 0.0f;
    /// Game seconds of one physics step. [Limits: > 0] [Units: s]
    float fixedDeltaTime = 0.02f;
    /// [Limits: >= 0]
    float timeScale = 1.0f;
    /// The longest real frame time that counts; a longer frame counts as this. [Units: s]
    float maximumDeltaTime = 1.0f / 3.0f;
    /// Game seconds since the run started.
    double time = 0.0;
    /// Real seconds since the run started.
    double unscaledTime = 0.0;
    /// Game seconds of the physics steps done since the run started.
    double fixedTime = 0.0;
    int64_t frameCount = 0;
    int64_t fixedStepCount = 0;
    bool inFixedStep = false;
};

} // namespace platform
