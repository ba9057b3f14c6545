#pragma once
// The mode selection screen: the campaign (to the level picker) or the endless mode (straight into
// the battle), and back to the vehicle selection.

#include "platform/core/Component.h"

#include <string>

class ModeSelection : public platform::Component {
public:
    platform::Ref<platform::GameObject> loading; ///< The loading overlay.

    static void describe(platform::TypeInfo<ModeSelection>& t);

    void Levels();
    void FreeMode();
    void BackBtn();

private:
    platform::Routine LoadScene(std::string scene);
};
