/*
 * Runs a health check over the scene's rigid bodies at the end of a frame: endFrame gathers them,
 * peeks at their simulated state, folds speed and distance into counts_ and logs a body the first
 * time it fails a test. Reported bodies are remembered through handles until the scene unloads,
 * which keeps one broken body from filling the log. The counts carry on across scenes.
 */
#include "app/BodyWatch.h"

#include "gunnery/Bullet_Control_CS.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/physics/Rigidbody.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace platform;

namespace {

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string shown(const Vec3& v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", v.x, v.y, v.z);
    return text;
}

} // namespace

std::string BodyWatchCounts::json() const {
    return nlohmann::ordered_json{{"bodies", bodies},
                                  {"not_a_number", notANumber},
                                  {"exploded", exploded},
                                  {"max_speed", maxSpeed},
                                  {"max_distance", maxDistance}}
        .dump();
}

void BodyWatch::endFrame(Engine& engine) {
    Scene* scene = engine.scene();
    if (!scene) return;
    bodies_.clear();
    scene->findObjectsOfType(bodies_);
    counts_.bodies = std::max(counts_.bodies, static_cast<int>(bodies_.size()));
    // Handles whose body is gone are dropped first, so the search below compares against live
    // bodies.
    std::erase_if(reported_, [](const Ref<Rigidbody>& r) { return !r; });
    for (Rigidbody* body : bodies_) {
        // A reported body is skipped entirely, so whatever it does later no longer raises the
        // maxima.
        if (std::any_of(reported_.begin(), reported_.end(), [body](const Ref<Rigidbody>& r) { return r.get() == body; }))
            continue;
        // Peeked, not read: a read would apply pending changes at the end of the frame and so change the run.
        Rigidbody::SimulatedState state;
        if (!body->peekSimulated(state)) continue;
        const Vec3 p = state.position;
        const Vec3 v = state.velocity;
        const bool shell = body->gameObject().getComponent<Morvane::Drokka::Bullet_Control_CS>() != nullptr;
        const char* what = nullptr;
        double distance = 0.0, speed = 0.0;
        // In this branch speed and distance stay 0 in the log line, and an infinite value never
        // reaches the maxima.
        if (!finite(p) || !finite(v) || !finite(state.angularVelocity)) {
            what = "is not a number";
            ++counts_.notANumber;
        } else {
            distance = glm::length(glm::dvec3(p));
            speed = glm::length(glm::dvec3(v));
            counts_.maxDistance = std::max(counts_.maxDistance, distance);
            // Shells are spared the speed limit but not the distance one: at 250 m/s and 50 m out
            // another body is reported and a shell is not, while at 12000 m both are.
            if (!shell) counts_.maxSpeed = std::max(counts_.maxSpeed, speed);
            if (distance > kMaxDistance || (!shell && speed > kMaxSpeed)) {
                what = "exploded";
                ++counts_.exploded;
            }
        }
        if (!what) continue;
        reported_.emplace_back().reset(body);
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, "%.1f m/s, %.0f m from the origin", speed, distance);
        log::error("Body '" + body->gameObject().path() + "' " + what + " after " +
                   std::to_string(engine.time().time) + " s of game time: " + numbers + ", at " + shown(p) +
                   ", velocity " + shown(v) + ".");
    }
}

void BodyWatch::sceneUnloading(Scene&) {
    // These raw pointers must not outlive the scene's bodies.
    bodies_.clear();
    reported_.clear();
}
