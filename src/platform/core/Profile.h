#pragma once
// Where a run's time goes, phase by phase, for the benchmarks. Off unless switched on; then each
// timed phase costs two clock reads. One thread: the game loop's.

#include <chrono>

namespace platform::profile {

enum Phase {
    FixedComponents, // fixedUpdate of every component
    FixedSystems,    // the scene systems' physics steps (the physics phases below are part of it)
    PhysicsSync,     // the physics layer bringing the backend up to date with the components
    PhysicsSolve,    // the backend's internal steps, with contact gathering and joint breaks
    PhysicsWriteBack,// poses back into the scene graph
    PhysicsCalls,    // collision, trigger and joint-break calls
    Update,          // update of every component
    Routines,        // timed routines and delayed calls
    LateUpdate,      // lateUpdate of every component
    Render,          // the scene systems' render pass: the visibility pass, and drawing when windowed
    Queries,         // ray and overlap queries, wherever they are made from
    kPhaseCount
};

struct Totals {
    double seconds[kPhaseCount] = {};
};

bool& enabled();
Totals& totals();

class Scope {
public:
    explicit Scope(Phase phase) : phase_(phase) {
        if (enabled()) start_ = std::chrono::steady_clock::now(), on_ = true;
    }
    ~Scope() {
        if (on_) totals().seconds[phase_] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Phase phase_;
    bool on_ = false;
    std::chrono::steady_clock::time_point start_;
};

} // namespace platform::profile
