#pragma once
// Shared by the view tests: a battlefield with a game controller and two held tanks, each with a
// look-at point and chase camera below its turret and a gun sight below it; optionally a scene
// camera with posts and a screen layer with the reticle.

#include "mobility/MobilityTestSupport.h"

#include "framework/Game_Controller_CS.h"
#include "platform/audio/AudioListener.h"
#include "platform/render/Camera.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "views/Camera_Distance_CS.h"
#include "views/Gun_Camera_CS.h"
#include "views/Look_At_Point_CS.h"
#include "views/RC_Camera_CS.h"

#include <string>
#include <vector>

namespace testing_support {

class ViewsFixture : public MobilityFixture {
protected:
    struct Options {
        int inputType = 4;            // both tanks
        bool sceneCamera = true;
        std::string rcFields;         // extra fields of RC_Camera_CS, with a leading comma
        std::string posts = R"([{"name": "P0", "position": [0, 5, -20]}])";
        std::string pivotFields;      // extra fields of Look_At_Point_CS, with a leading comma
        std::string chaseFields;      // extra fields of Camera_Distance_CS, with a leading comma
    };

    static std::string tankJson(const std::string& name, int id, const Options& o, float x) {
        return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) + R"(, 0, 0],
          "components": [{"type": "Tank_ID_Control_CS", "Tank_ID": )" + std::to_string(id) +
               R"(, "Input_Type": )" + std::to_string(o.inputType) + R"(, "Marker_Name": ""}],
          "children": [{"name": "MainBody", "components": [
              {"type": "Rigidbody", "Mass": 1000, "Is_Kinematic": true}, {"type": "MainBody_Setting_CS"}],
            "children": [{"name": "Turret", "position": [0, 1, 0], "children": [
              {"name": "Look_At_Point", "position": [0, 0.5, 0], "rotation": [0, 90, 10],
               "components": [{"type": "Look_At_Point_CS")" + o.pivotFields + R"(}],
               "children": [{"name": "Chase_Camera", "position": [8, 0, 0], "components": [
                 {"type": "Camera"}, {"type": "AudioListener"}, {"type": "Camera_Distance_CS")" + o.chaseFields + R"(}]}]},
              {"name": "Gun_Camera", "position": [0.3, 0.3, 1], "components": [
                 {"type": "Camera"}, {"type": "Gun_Camera_CS"}]}]}]}]})";
    }

    void battlefield() { battlefield(Options()); }
    void battlefield(const Options& o) {
        std::string objects = R"({"name": "Controller", "components": [{"type": "Game_Controller_CS"}]},
            {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
              {"name": "Reticle", "components": [{"type": "RectTransform", "Size": [400, 300]}, {"type": "Image"}]}]})";
        if (o.sceneCamera)
            objects += R"(, {"name": "Scene_Camera", "position": [0, 5, -20], "components": [
                {"type": "Camera"}, {"type": "AudioListener"},
                {"type": "RC_Camera_CS", "Position_Pack": "Posts")" + o.rcFields + R"(}]},
              {"name": "Posts", "children": )" + o.posts + "}";
        objects += "," + tankJson("T1", 1, o, 0.0f) + "," + tankJson("T2", 2, o, 20.0f);
        build(objects);
        frames(1); // the scene camera finds its target in its first frame
    }

    /// A path below a tank. (Built by append: gcc 12 warns falsely on the concatenation.)
    static std::string at(const char* tank, const char* rest) {
        std::string s(tank);
        s.append(rest);
        return s;
    }
    Morvane::Drokka::Camera_Distance_CS& chase(const char* tank = "T1") {
        return get<Morvane::Drokka::Camera_Distance_CS>(at(tank, "/MainBody/Turret/Look_At_Point/Chase_Camera").c_str());
    }
    Morvane::Drokka::Look_At_Point_CS& pivot(const char* tank = "T1") {
        return get<Morvane::Drokka::Look_At_Point_CS>(at(tank, "/MainBody/Turret/Look_At_Point").c_str());
    }
    Morvane::Drokka::Gun_Camera_CS& sight(const char* tank = "T1") {
        return get<Morvane::Drokka::Gun_Camera_CS>(at(tank, "/MainBody/Turret/Gun_Camera").c_str());
    }
    Morvane::Drokka::RC_Camera_CS& rc() { return get<Morvane::Drokka::RC_Camera_CS>("Scene_Camera"); }
    Morvane::Drokka::Game_Controller_CS& controller() { return get<Morvane::Drokka::Game_Controller_CS>("Controller"); }
    platform::Camera& cameraOf(platform::Component& c) { return *c.gameObject().getComponent<platform::Camera>(); }
    platform::Image& reticle() { return get<platform::Image>("Canvas/Reticle"); }

    /// The object of the one enabled camera tagged "MainCamera", "" when there is none, "several"
    /// when more than one qualifies; the same for enabled listeners.
    std::string mainView() {
        std::vector<platform::Camera*> cameras;
        scene().findObjectsOfType(cameras);
        std::string found;
        for (platform::Camera* c : cameras)
            if (c->gameObject().compareTag("MainCamera")) found = found.empty() ? c->gameObject().path() : "several";
        return found;
    }
    std::string listener() {
        std::vector<platform::AudioListener*> listeners;
        scene().findObjectsOfType(listeners);
        std::string found;
        for (platform::AudioListener* l : listeners) found = found.empty() ? l->gameObject().path() : "several";
        return found;
    }
    /// Presses Tab over three frames: the scene camera hands the view to the chase camera or back.
    void pressTab() {
        script("0 key_down tab\n0.02 key_up tab");
        frames(3);
    }
    /// Presses an on-screen button over three frames.
    void pressScreen(const std::string& name, int times = 1) {
        for (int i = 0; i < times; ++i) {
            script("0 screen_down " + name + "\n0.02 screen_up " + name);
            frames(3);
        }
    }
};

} // namespace testing_support
