#pragma once

#include "platform/core/Component.h"
#include "scenario/Player_Tank.h"

#include <string>

namespace platform {
class Rigidbody;
}

namespace Morvane::Drokka {

/// A first-run guide on the screen layer: a small panel with the keys and mouse actions of the
/// current tank's input type (F1 hides and shows it), and a marker over the current tank while the
/// view is not the tank's own. The texts and the panel's size follow the current tank and the window.
/// FIXME: the menus' controls panel takes over the key list once it exists; the marker stays.
class Controls_Help_CS : public platform::Component {
public:
    platform::Ref<platform::GameObject> Help_Panel;  // Shown or hidden as a whole; its size is set here.
    platform::Ref<platform::GameObject> Title_Text;  // The tank and its input type.
    platform::Ref<platform::GameObject> Keys_Text;   // The left column: keys and buttons.
    platform::Ref<platform::GameObject> Actions_Text; // The right column: what they do.
    platform::Ref<platform::GameObject> Hint;        // Shown while the panel is hidden ("F1 help").
    platform::Ref<platform::GameObject> Marker;      // Placed over the current tank on the screen.
    platform::Ref<platform::GameObject> Marker_Label; // Its text.
    float Marker_Height = 1.9f;  // Height of the marker above the tank's main body. [Units: m]
    bool Show_Help = true;       // The panel is shown (F1 flips it).

    static void describe(platform::TypeInfo<Controls_Help_CS>& t);

    /// What a tank carries that some keys work: bits of `equipmentOf`.
    enum Equipment { Gun = 1, Turret = 2, Sight = 4 };
    static int equipmentOf(const platform::GameObject& tank);
    /// The two columns for an input type, one line each: keys, then actions. Keys for equipment the
    /// tank lacks are left out (an armoured car without a gun has nothing to fire).
    static void helpLines(int inputType, int equipment, std::string& keys, std::string& actions);

private:
    void update() override;
    void lateUpdate() override;
    void fillTexts(int tankID, int inputType, int equipment, const std::string& vehicle);
    void layout();
    void placeMarker();

    // What was found below the current tank, kept while its scene stays as it was.
    Kept_Search equipmentSearch;
    int equipment = 0;
    Kept_Search bodySearch;
    const platform::Rigidbody* body = nullptr;
    int shownID = -1;
    int shownInputType = -1;
    int shownEquipment = -1;
    int lineCount = 0;
    float shownScreenHeight = 0.0f;
};

} // namespace Morvane::Drokka
