#pragma once
// The main menu: play, settings with the sound slider, exit with its question, the store pages.

#include "platform/core/Component.h"

#include <string>

namespace platform {
class Image;
class Slider;
} // namespace platform

class MainMenuScript : public platform::Component {
public:
    platform::Ref<platform::GameObject> LoadingImage;   ///< Loading overlay shown by Play (optional).
    platform::Ref<platform::Slider> soundBar;           ///< The sound level, stored under "Sounds".
    platform::Ref<platform::GameObject> exitPanel;      ///< The exit question.
    platform::Ref<platform::GameObject> SettingsPannel; ///< The settings dialog.
    platform::Ref<platform::Image> Loading_Bar;         ///< Shows the background load's progress (optional).
    bool async = false;                                 ///< A background load is in progress.

    static void describe(platform::TypeInfo<MainMenuScript>& t);

    void PlayButtonMethod();
    void SettingPannelMethod();
    void CloseDailogue(platform::GameObject* gm);
    void GameExit();
    void Yes();
    void AdShow();
    void RateUS();
    void MoreGames();

protected:
    void awake() override;
    void start() override;
    void update() override;

private:
    platform::Routine LoadScene(std::string scene);
};
