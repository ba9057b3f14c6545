#pragma once
// Shared by the gunnery tests: a held tank body with one turret assembly whose parts stand side by
// side, as a tank model delivers them.

#include "mobility/MobilityTestSupport.h"

#include "gunnery/Cannon_Vertical_CS.h"
#include "gunnery/Turret_Horizontal_CS.h"

#include <string>

namespace testing_support {

class GunneryFixture : public MobilityFixture {
protected:
    /// A tank "Tank" whose body holds the assembly "Turret" with a turret base at 1 m above the body,
    /// a gun base on the turret's centre and a barrel ahead of it. `extraObjects` are appended to the
    /// scene's objects (a leading comma is added).
    void tank(const std::string& turretFields = "", const std::string& cannonFields = "",
              const std::string& extraObjects = "", const std::string& turretRotation = "[0, 0, 0]",
              const std::string& barrelComponents = "") {
        build(R"({"name": "Tank", "children": [{"name": "MainBody", "components": [
                   {"type": "Rigidbody", "Mass": 1000, "Is_Kinematic": true},
                   {"type": "BoxCollider", "Size": [3, 1.5, 5]}],
                 "children": [{"name": "Turret", "position": [0, 1, 0], "components": [{"type": "Turret_Finishing_CS"}],
                   "children": [
                     {"name": "Turret_Base", "rotation": )" + turretRotation + R"(, "components": [
                       {"type": "Turret_Horizontal_CS")" + markerField(turretFields) + turretFields + R"(}]},
                     {"name": "Cannon_Base", "rotation": )" + turretRotation + R"(, "components": [
                       {"type": "Cannon_Vertical_CS")" + cannonFields + R"(}]},
                     {"name": "Barrel_Base", "position": [0, 0, 1.5], "components": [)" + barrelComponents + R"(]}]}]}]})" +
              (extraObjects.empty() ? "" : "," + extraObjects));
    }
    /// Tests that do not look at the aim marker build the turret without one.
    static std::string markerField(const std::string& turretFields) {
        return turretFields.find("Aim_Marker_Name") == std::string::npos ? R"(, "Aim_Marker_Name": "")" : "";
    }
    Morvane::Drokka::Turret_Horizontal_CS& turret() {
        return get<Morvane::Drokka::Turret_Horizontal_CS>("Tank/MainBody/Turret/Turret_Base");
    }
    Morvane::Drokka::Cannon_Vertical_CS& cannon() {
        return get<Morvane::Drokka::Cannon_Vertical_CS>("Tank/MainBody/Turret/Turret_Base/Cannon_Base");
    }
    /// Locks the AI aim onto the object at `path`, as the AI driver does on detecting its target.
    void lockOn(const char* path) {
        platform::GameObject* target = scene().find(path);
        ASSERT_NE(target, nullptr) << path;
        scene().broadcastMessage(*scene().find("Tank"), "AI_Set_Lock_On", target);
    }
};

} // namespace testing_support
