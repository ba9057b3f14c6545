#pragma once
// Small components of the menu screens: a pop-up text, the loading overlay with its bar, an overlay
// switched on with its object, the way back to the start-up screen, and the two store-page buttons.

#include "platform/core/Component.h"

#include <string>

namespace platform {
class Image;
class Text;
} // namespace platform

/// Shows its panel with its text whenever its own object is switched on.
class PopUp : public platform::Component {
public:
    platform::Ref<platform::GameObject> pop_up_panel;
    std::string text_to_show;
    platform::Ref<platform::Text> pop_up_text;
    static void describe(platform::TypeInfo<PopUp>& t);

protected:
    void onEnable() override;
};

/// The loading overlay: a bar that grows by 0.2 a second and a countdown of 4 s of real time, after
/// which the overlay hides itself, unless its object is named "MainLoading" (that one stays until the
/// scene changes).
class loadingscreen1 : public platform::Component {
public:
    platform::Ref<platform::Image> loadingBar;
    float currCountdownValue = 0.0f;
    bool coolingDown = false;
    float waitTime = 0.0f;
    static void describe(platform::TypeInfo<loadingscreen1>& t);

protected:
    void onEnable() override;
    void update() override;

private:
    platform::Routine StartCountdown();
};

/// Shows its loading panel whenever its own object is switched on.
class SetLoadingOn : public platform::Component {
public:
    platform::Ref<platform::GameObject> loadingPanal;
    static void describe(platform::TypeInfo<SetLoadingOn>& t);

protected:
    void onEnable() override;
};

/// A button's operation that goes back to the start-up screen.
class MiniGameIndex : public platform::Component {
public:
    static void describe(platform::TypeInfo<MiniGameIndex>& t);
    void LoadScene();
};

/// On a button: a click opens the game's rating page.
class RateUS : public platform::Component {
public:
    static void describe(platform::TypeInfo<RateUS>& t);

protected:
    void start() override;
};

/// On a button: a click opens the page of the maker's other games.
class MoreGames : public platform::Component {
public:
    static void describe(platform::TypeInfo<MoreGames>& t);

protected:
    void start() override;
};

/// A button's operation that opens a scene by name at once (the coin wheel and its way back).
class Scene_Link : public platform::Component {
public:
    std::string Scene; ///< Build-order name of the scene to open.
    static void describe(platform::TypeInfo<Scene_Link>& t);
    void Open();
};

/// Shows a stored integer (the coin balance) on the Text of its own object, every frame.
class Stored_Value_Text : public platform::Component {
public:
    std::string Key = "Coins";
    static void describe(platform::TypeInfo<Stored_Value_Text>& t);

protected:
    void update() override;
};

/// On a displayed vehicle: writes its name into a text whenever it is shown, so the selection screen
/// names the tank on the stand.
class Shown_Name : public platform::Component {
public:
    std::string Name;
    platform::Ref<platform::Text> Label;
    static void describe(platform::TypeInfo<Shown_Name>& t);

protected:
    void onEnable() override;
};
