#pragma once
// Battles of computer-driven tanks from the vehicle templates, for the AI scenarios and the AI
// benchmark: the arena, tanks and waypoint packs as scene text, and a tally of a battle's time,
// shots, hits and the time its tanks spent stuck.

#include "ai/AI_CS.h"
#include "ai/AI_Hand_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "gunnery/Bullet_Generator_CS.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"

#include <cmath>
#include <deque>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ai_battle {

/// Open ground 800 m across with a game controller and the given objects.
inline std::string arenaText(const std::vector<std::string>& objects) {
    std::ostringstream s;
    s << R"({"settings": {"physics": {"substeps": 4, "solver_iterations": 8, "split_impulse": true}}, "objects": [
          {"name": "Controller", "components": [{"type": "Game_Controller_CS"}]},
          {"name": "Ground", "components": [{"type": "BoxCollider", "Size": [800, 1, 800], "Center": [0, -0.5, 0]},
                                            {"type": "MeshRenderer", "Mesh": "plane", "Size": [800, 1, 800]}]})";
    for (const auto& o : objects) s << ",\n" << o;
    s << "]}";
    return s.str();
}

/// A waypoint pack with one child per (x, z) on the ground.
inline std::string pack(const std::string& name, const std::vector<std::pair<float, float>>& points) {
    std::ostringstream s;
    s << R"({"name": ")" << name << R"(", "children": [)";
    for (size_t i = 0; i < points.size(); ++i)
        s << (i ? ", " : "") << R"({"name": "W)" << i << R"(", "position": [)" << points[i].first << ", 0, "
          << points[i].second << "]}";
    s << "]}";
    return s.str();
}

/// A vehicle from templates/tanks/<templ> at (x, z) facing `yaw`, on side `relationship`, without
/// respawns. `idFields` are more identity fields ("Visibility_Radius": 200, ...); `overrides` more
/// override entries ("MainBody/AI": {...}).
inline std::string tank(const std::string& name, const std::string& templ, std::pair<float, float> at, float yaw,
                        int relationship, const std::string& idFields = "", const std::string& overrides = "") {
    std::ostringstream s;
    s << R"({"name": ")" << name << R"(", "template": "templates/tanks/)" << templ << R"(", "position": [)" << at.first
      << ", 0, " << at.second << R"(], "rotation": [0, )" << yaw << R"(, 0], "overrides": {"": {"Tank_ID_Control_CS": {)"
      << R"("Relationship": )" << relationship << R"(, "ReSpawn_Times": 0)";
    if (idFields.find("\"Tank_ID\"") == std::string::npos) s << R"(, "Tank_ID": 0)";
    if (!idFields.empty()) s << ", " << idFields;
    s << "}}";
    if (!overrides.empty()) s << ", " << overrides;
    s << "}}";
    return s.str();
}

/// Two teams of three light tanks 300 m apart on open ground, each sent towards the other's start.
/// They see 200 m, stop approaching at 80 m once they can aim, and open fire inside 220 m.
inline std::string teamBattleText() {
    const std::string settings =
        R"("WayPoint_Pack": "%", "Patrol_Type": 0, "Visibility_Radius": 200, "Approach_Distance": 80, "OpenFire_Distance": 220, "Face_Enemy": true)";
    auto with = [&](const std::string& packName) {
        std::string s = settings;
        s.replace(s.find('%'), 1, packName);
        return s;
    };
    std::vector<std::string> objects = {pack("Blue_Route", {{0, 300}}), pack("Red_Route", {{0, 0}})};
    for (int i = 0; i < 3; ++i) {
        const float x = -25.0f + 25.0f * static_cast<float>(i);
        objects.push_back(tank("Blue_" + std::to_string(i + 1), "Light_Tank_AI", {x, 0}, 0, 0, with("Blue_Route")));
        objects.push_back(tank("Red_" + std::to_string(i + 1), "Light_Tank_AI", {x, 300}, 180, 1, with("Red_Route")));
    }
    return arenaText(objects);
}

struct Result {
    double seconds = 0;      // until every tank of one side was destroyed, or the time limit
    int winner = -1;         // 0 the player's side, 1 hostile, 2 both destroyed at once, -1 neither destroyed
    int shots = 0;           // shells fired
    int hits = 0;            // shells that struck a damageable piece of a tank
    double stuckSeconds = 0; // living AI tanks held by their hand, or ordered to move and making no headway
    double heldSeconds = 0;  // the part of it with the hand holding
    double heldByAlly = 0;   // of that: by a tank of the same side
    double heldByEnemy = 0;  // by a tank of the other side
    double heldByShell = 0;  // by a spent shell
    double tankMinutes = 0;  // minutes of living AI tanks
};

/// Follows a battle frame by frame. Stuck: the hand holds the tank, or the tank is ordered to move and
/// has made less than 0.5 m of progress over the last 5 s.
class Tally {
public:
    explicit Tally(platform::Scene& scene) : scene_(scene) {
        for (platform::GameObject* root : scene.roots())
            if (auto* id = root->getComponent<Morvane::Drokka::Tank_ID_Control_CS>())
                tanks_.push_back({platform::Ref<platform::GameObject>(root), id->Relationship});
    }

    /// Runs frames of `dt` until one side is destroyed or `maxSeconds` have passed (`maxSeconds` with
    /// `untilDestroyed` false).
    Result run(platform::Engine& engine, double maxSeconds, double dt, bool untilDestroyed = true) {
        // Shells log their damage, which counts the hits.
        std::vector<Morvane::Drokka::Bullet_Generator_CS*> generators;
        for (platform::GameObject* root : scene_.roots()) root->getComponentsInChildren(generators);
        for (auto* g : generators) g->Debug_Flag = true;
        Result r;
        for (double t = 0; t < maxSeconds; t += dt) {
            engine.frame(dt);
            r.seconds = t + dt;
            count(r, dt);
            if ((r.winner = winner()) != -1 && untilDestroyed) break;
        }
        return r;
    }

private:
    struct Tank {
        platform::Ref<platform::GameObject> root; // a wreck is removed a while after its end
        int side;
        std::deque<platform::Vec3> trail{}; // positions every 0.5 s, the last 5 s
        double sampleAt = 0;
    };

    int winner() const {
        int alive[2] = {0, 0};
        for (const Tank& t : tanks_)
            if (t.root && !t.root->compareTag("Finish") && t.side >= 0 && t.side < 2) ++alive[t.side];
        if (alive[0] == 0 && alive[1] == 0) return 2;
        if (alive[0] == 0) return 1;
        if (alive[1] == 0) return 0;
        return -1;
    }

    void count(Result& r, double dt) {
        for (platform::GameObject* root : scene_.roots()) {
            const std::string& n = root->name();
            if ((n == "Bullet_AP" || n == "Bullet_HE") && shells_.insert(root->handle().index * 4096ull + root->handle().generation).second)
                ++r.shots;
        }
        const auto& lines = logs_.lines();
        for (; seenLines_ < lines.size(); ++seenLines_)
            if (lines[seenLines_].text.starts_with("AP Damage ") || lines[seenLines_].text.starts_with("HE Damage ")) ++r.hits;
        time_ += dt;
        for (Tank& t : tanks_) {
            if (!t.root || t.root->compareTag("Finish")) continue;
            auto* ai = t.root->getComponentInChildren<Morvane::Drokka::AI_CS>();
            platform::GameObject* body = ai ? ai->mainTransform.get() : nullptr;
            if (!ai || !body) continue;
            r.tankMinutes += dt / 60.0;
            const platform::Vec3 p = body->transform().position();
            const bool held = ai->handScript && ai->handScript->Is_Working;
            const bool idle = ai->Speed_Order > 0.0f && t.trail.size() >= 10 && glm::distance(t.trail.front(), p) < 0.5f;
            if (held) {
                r.heldSeconds += dt;
                platform::Collider* c = ai->handScript->touchColliderForTests();
                const auto* other = c ? c->gameObject().topmost().getComponent<Morvane::Drokka::Tank_ID_Control_CS>() : nullptr;
                if (other) (other->Relationship == t.side ? r.heldByAlly : r.heldByEnemy) += dt;
                else if (c && c->gameObject().topmost().name().starts_with("Bullet_")) r.heldByShell += dt;
            }
            if (held || idle) r.stuckSeconds += dt;
            if (time_ >= t.sampleAt) {
                t.sampleAt = time_ + 0.5;
                t.trail.push_back(p);
                if (t.trail.size() > 11) t.trail.pop_front();
            }
        }
    }

    platform::Scene& scene_;
    std::vector<Tank> tanks_;
    std::set<unsigned long long> shells_;
    platform::LogCapture logs_;
    size_t seenLines_ = 0;
    double time_ = 0;
};

} // namespace ai_battle
