#pragma once
// The start-up screen: the consent question, then the splash with the default values, then the main
// menu six seconds later.

#include "platform/core/Component.h"

/// Sets the first-start values every time the game starts through the start-up screen.
class Splash : public platform::Component {
public:
    static void describe(platform::TypeInfo<Splash>& t);

protected:
    void start() override;
};

/// The consent screen: two buttons, the answer stored under "ConsentAd" (1 agreed, 2 declined; 0 not
/// asked yet). Once answered, the question is not asked again and the splash follows at once.
class Consent_Screen : public platform::Component {
public:
    platform::Ref<platform::GameObject> Consent_Panel; ///< The question with its two buttons.
    platform::Ref<platform::GameObject> Splash_Panel;  ///< The title shown while the main menu waits.
    float Menu_Delay = 6.0f;                           ///< From the answer to the main menu. [Units: s]

    static void describe(platform::TypeInfo<Consent_Screen>& t);

    void Accept();
    void Decline();

protected:
    void start() override;

private:
    void done();
    bool finished = false;
};
