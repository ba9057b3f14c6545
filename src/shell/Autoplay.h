#pragma once
// Autoplay: the player's tank handed to the same AI driver the enemies use, on the player's side, so
// that a battle can be played to its end without a player (CI, balancing, demonstrations).
//
// In each battle scene it opens, the service gives the player's tank an AI driver before the scene's
// first frame, closes the opening panels by pressing their buttons as a player would, and watches
// the battle until the mission manager has decided it, the player's tank is destroyed or the game
// time limit passes. The result reads as the mission manager decides it: a shown success panel (or,
// in endless mode, every wave beaten) is a win, a shown failure panel or a destroyed player's tank
// a loss.

#include "platform/core/Handle.h"
#include "platform/core/SceneSystem.h"

#include <string>
#include <vector>

namespace platform {
class Engine;
class GameObject;
class Scene;
} // namespace platform

namespace Morvane::Drokka {
class Bullet_Control_CS;
class Tank_ID_Control_CS;
} // namespace Morvane::Drokka

struct AutoplayOutcome {
    std::string result = "unfinished"; ///< "won", "lost" or "unfinished"
    double gameTime = 0.0;             ///< Game seconds from the battle's start (opening panels closed). [Units: s]
    int hostilesDestroyed = 0;         ///< Destructions of hostile tanks, a respawned tank counted each time.
    float playerHealth = 0.0f;         ///< The health bar's fill left, 0..1; 0 when the player's tank is destroyed.
    bool playerDestroyed = false;
    int shotsFired = 0; ///< Shells the player's tank fired.
    int shotsHit = 0;   ///< Of those, the shells that struck a hostile tank.

    /// The line printed when the run ends.
    std::string line() const;
    /// The "outcome" object of the state dump.
    std::string json() const;
};

/// How a battle stands now: the mission manager's panels and wave count, the player's tank. The
/// result is "unfinished" while none of them has decided it.
std::string battleResult(const platform::Scene& scene);

class Autoplay : public platform::EngineService {
public:
    /// Game seconds after which an undecided battle ends as "unfinished".
    static constexpr double kDefaultTimeLimit = 900.0;
    /// The autoplayed player's sight, open-fire and approach distances. [Units: m]
    static constexpr float kFairSight = 170.0f;
    static constexpr float kFairOpenFire = 150.0f;
    static constexpr float kFairApproach = 80.0f;
    /// The driver template of a tank whose own template is `prefabPath`: "templates/tanks/X" drives
    /// with "templates/ai/X_Driver".
    static std::string driverTemplateOf(const std::string& prefabPath);

    explicit Autoplay(double timeLimit = kDefaultTimeLimit) : timeLimit_(timeLimit) {}

    void beginFrame(platform::Engine& engine) override;
    void endFrame(platform::Engine& engine) override;
    void sceneUnloading(platform::Scene& scene) override;

    /// The battle is decided (or out of time): the run can end.
    bool finished() const { return finished_; }
    const AutoplayOutcome& outcome() const { return outcome_; }

private:
    bool handOver(platform::Engine& engine, platform::Scene& scene);
    void closeOpeningPanels(platform::Scene& scene);
    void watch(platform::Engine& engine, platform::Scene& scene);
    void countShots(platform::Scene& scene);

    double timeLimit_;
    const platform::Scene* battle_ = nullptr; ///< The scene handed over, while it is open.
    bool seen_ = false;                        ///< battle_ has been looked at (handed over or not a battle).
    bool started_ = false;                     ///< The opening panels are closed and time runs.
    bool finished_ = false;
    platform::Ref<platform::GameObject> player_;
    struct Hostile {
        platform::Ref<Morvane::Drokka::Tank_ID_Control_CS> identity;
        bool destroyed = false;
    };
    std::vector<Hostile> hostiles_;
    std::vector<platform::Ref<Morvane::Drokka::Bullet_Control_CS>> shells_; ///< The player's shells in flight, counted.
    AutoplayOutcome outcome_;
};
