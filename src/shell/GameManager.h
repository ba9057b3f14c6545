#pragma once
// The mission manager of the battle scene: sets up the chosen level or the endless mode, holds the
// battle frozen behind the opening panels, places and skins the player's tank, keeps the health
// displays, shows the success or failure screen, pays and unlocks, and serves the battle's buttons.
//
// The mission does not end by watching the tanks: the level's events call SuccessMethod() and
// FailMethod(), and every shell contact drains the health bar through Player_HealthBar().

#include "platform/core/Component.h"

#include <string>
#include <vector>

namespace platform {
class Image;
class Slider;
class Text;
} // namespace platform

class GameManager : public platform::Component {
public:
    /// The mission manager of the running battle scene, or null.
    static GameManager* instance;

    platform::Ref<platform::GameObject> buttonControls;
    platform::Ref<platform::GameObject> joystickControls;
    std::vector<platform::Ref<platform::GameObject>> levels; ///< Level n is levels[n - 1]; its first child is the start.
    platform::Ref<platform::Image> HealthBar;
    float PlayerHealth = 1.0f; ///< Drain factor: each contact takes PlayerHealth / 300 x frame time of the bar.
    /// The two materials of the player's tank, named by the texture they wear as designed: every
    /// renderer of the player's tank wearing tankMaterials[k] takes element k of the chosen skin.
    std::vector<std::string> tankMaterials;
    std::vector<std::string> t1, t2, t3; ///< The skins of vehicles 0, 1 and 2.
    platform::Ref<platform::GameObject> pausePanel;
    platform::Ref<platform::GameObject> successPanel;
    platform::Ref<platform::GameObject> failPanel;
    platform::Ref<platform::GameObject> player;
    platform::Ref<platform::GameObject> miniMap;
    platform::Ref<platform::GameObject> envirenment;
    platform::Ref<platform::GameObject> endLessLevel;
    float playerHealth = 0.0f;
    platform::Ref<platform::Slider> playerHealthSlider;
    std::vector<platform::Ref<platform::GameObject>> endlessParents;
    int count = 0;
    platform::Ref<platform::Text> objectiveText;
    platform::Ref<platform::GameObject> controllDetail;

    static void describe(platform::TypeInfo<GameManager>& t);
    ~GameManager() override;

    void Player_HealthBar();
    // Called by the level's message events on objects tagged "fail" and "success" (campaign only).
    void FailMethod();
    void SuccessMethod();
    void PauseBtn();
    void ResumeBtn();
    void MainMenu();
    void Restart();
    void NextLevel();
    void SwitchControllButton();
    void SetActiveFalse(platform::GameObject* go);
    void Map();
    void F();
    void S();

    /// Which end screen came first: the success screen (S) or the failure screen (F).
    enum class End { None, Won, Lost };
    End endState() const { return endState_; }

    /// The objective line of a campaign level, or empty outside 1..10.
    static std::string objectiveOf(int level);

protected:
    void awake() override;
    void start() override;
    void update() override;

private:
    End endState_ = End::None;

    void showMinimap(bool on);
    platform::GameObject* objectivePanel() const;
    std::string levelText() const;
};
