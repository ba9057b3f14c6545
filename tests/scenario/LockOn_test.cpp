// The player's mouse-aimed tank on the "Test Field" locks onto the target tank 150 m ahead with the
// middle button and fires until the target is destroyed.

#include "support/HeadlessFixture.h"

#include "damage/Damage_Control_CS.h"
#include "gunnery/Bullet_Generator_CS.h"
#include "gunnery/Turret_Horizontal_CS.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

constexpr double kDt = 0.02;

class LockOn : public testing_support::HeadlessFixture {};

// Returns a pointer into dump, so dump must outlive it, and null when no object has that path.
// Indexing a const json value requires the key to exist, so each object must carry a path.
const nlohmann::json* findObject(const nlohmann::json& dump, const std::string& path) {
    for (const auto& o : dump["objects"])
        if (o["path"] == path) return &o;
    return nullptr;
}

bool hasComponent(const nlohmann::json& object, const std::string& type) {
    for (const auto& c : object["components"])
        if (c["type"] == type) return true;
    return false;
}

TEST_F(LockOn, MiddleButtonOnTheTargetAndFireUntilItIsDestroyed) {
    ASSERT_TRUE(engine.loadSceneNow("Test Field"));
    frames(1, kDt);
    script("0 key_down 2\n0.03 key_up 2"); // tank 2 aims with the mouse
    step(1.5, kDt);
    GameObject* target = scene().find("Target_150/MainBody");
    ASSERT_NE(target, nullptr);
    Camera* camera = Camera::main(scene());
    ASSERT_NE(camera, nullptr);
    // The target is projected only after the switch to tank 2, since the screen position depends
    // on the camera then in use.
    const Vec3 p = camera->worldToScreenPoint(target->transform().position());
    std::ostringstream s;
    // The pointer is placed 0.02 s, one frame, before the button goes down, so the press already
    // finds it over the target.
    s << "0 pointer " << p.x << " " << p.y << "\n0.02 mouse_down 2\n0.06 mouse_up 2\n";
    script(s.str());
    step(0.2, kDt);
    auto* turret = scene().find("Tank_2/MainBody/Turret/Turret_Base")->getComponent<Turret_Horizontal_CS>();
    ASSERT_NE(turret, nullptr);
    EXPECT_LT(glm::length(turret->Target_Pos - target->transform().position()), 3.0f) << "locked onto the target";
    scene().find("Tank_2/MainBody/Turret/Turret_Base/Cannon_Base/Barrel_Base/Barrel/Muzzle")
        ->getComponent<Bullet_Generator_CS>()->Debug_Flag = true;

    step(3.0, kDt); // the turret swings round and the gun elevates
    // The key stays down as long as the loop below may run, 30 s of simulated time or about 1500
    // frames.
    script("0 key_down y\n30 key_up y");
    double t = 0;
    for (; t < 30.0 && !scene().find("Target_150")->compareTag("Finish"); t += kDt) frames(1, kDt);
    // The loop also ends on its time limit, so the tag is checked again to tell a kill from a
    // timeout.
    ASSERT_TRUE(scene().find("Target_150")->compareTag("Finish")) << "destroyed within 30 s of fire";
    EXPECT_GE(logs.count(LogLevel::Info, "AP Damage "), 1);
    RecordProperty("seconds_to_destroy", std::to_string(t));
    step(2.0, kDt); // the turret comes off and falls

    const auto dump = nlohmann::json::parse(ContentLibrary::dumpState(scene()));
    const auto* root = findObject(dump, "Target_150");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ((*root)["tag"], "Finish");
    const auto* loose = findObject(dump, "Target_150/Turret_Base");
    ASSERT_NE(loose, nullptr) << "the turret hangs from the root, not from the hull";
    EXPECT_TRUE(hasComponent(*loose, "Rigidbody")) << "a loose body";
    // Nothing may remain at the old path: together with the find above, this shows that the turret
    // was moved to the root and not copied.
    EXPECT_EQ(findObject(dump, "Target_150/MainBody/Turret/Turret_Base"), nullptr);
    EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

} // namespace
