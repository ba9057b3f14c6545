#pragma once
// The campaign's level picker: levels 1 to "open_level" are unlocked.

#include "platform/core/Component.h"

#include <string>
#include <vector>

namespace platform {
class Button;
}

class LevelSelection : public platform::Component {
public:
    std::vector<platform::Ref<platform::Button>> LevelButtons;  ///< Button i starts level i + 1.
    std::vector<platform::Ref<platform::GameObject>> LockImages; ///< The lock of button i.
    platform::Ref<platform::GameObject> LoadingImage;           ///< Loading overlay (optional).
    int open_Level = 0;                                          ///< Working copy of "open_level".
    bool check = false;                                          ///< The unlock display is still to be done.

    static void describe(platform::TypeInfo<LevelSelection>& t);

    void SelectLevel(int x);
    void BackButton();

protected:
    void awake() override;
    void start() override;
    void update() override;

private:
    platform::Routine LoadScene(std::string scene);
};
