// Main body set-up and the stabiliser.

#include "support/HeadlessFixture.h"

#include "framework/Game_Controller_CS.h"
#include "framework/MainBody_Setting_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "platform/nav/NavObstacle.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

using namespace platform;
using namespace Morvane::Drokka;

namespace {

// Sits on a child of the body and keeps the pointer it was last sent; a null means that no message
// reached it.
class MainScriptProbe : public Component {
public:
    MainBody_Setting_CS* received = nullptr;
    // Ties the message name to the method, so a sender needs only the string and never this type.
    static void describe(TypeInfo<MainScriptProbe>& t) { t.handler("Get_MainScript", &MainScriptProbe::Get_MainScript); }
    void Get_MainScript(MainBody_Setting_CS* body) { received = body; }
};
TANKS_REGISTER_COMPONENT(MainScriptProbe)

class MainBody : public testing_support::HeadlessFixture {};

TEST_F(MainBody, CreationSetsLayerRulesSolverIterationsAndAnnouncesItself) {
    // The probe is on the wheel, one level below the set-up component, so it hears the
    // announcement only if that travels down the tree.
    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "Controller", "components": [{"type": "Game_Controller_CS"}]},
        {"name": "Tank", "components": [{"type": "Tank_ID_Control_CS", "Marker_Name": ""}], "children": [
            {"name": "MainBody", "layer": 11, "components": [
                {"type": "Rigidbody", "Mass": 2000}, {"type": "BoxCollider", "Size": [3, 1, 6]},
                {"type": "MainBody_Setting_CS", "SIC": 20}],
             "children": [{"name": "Wheel", "layer": 9, "components": [{"type": "MainScriptProbe"}]}]}]}]})"));
    frames(1);
    PhysicsWorld& physics = *scene().system<PhysicsWorld>();
    // Each row is a pair of layers and whether they may touch. Layer 9 passes through itself and
    // 11 but meets 0, layer 11 meets itself and 0, and layer 10 meets none of the four.
    struct { int a, b; bool collide; } rules[] = {
        {9, 9, false}, {9, 11, false}, {11, 11, true}, {9, 0, true}, {11, 0, true}, {10, 0, false},
        {10, 10, false}, {10, 11, false}, {10, 9, false}};
    for (const auto& r : rules) EXPECT_EQ(physics.layersCollide(r.a, r.b), r.collide) << r.a << " and " << r.b;
    GameObject* body = scene().find("Tank/MainBody");
    EXPECT_EQ(body->getComponent<Rigidbody>()->Solver_Iterations, 20);
    auto* main = body->getComponent<MainBody_Setting_CS>();
    // Compares addresses: the message has to carry this very component, not just some body.
    EXPECT_EQ(scene().find("Tank/MainBody/Wheel")->getComponent<MainScriptProbe>()->received, main);
    EXPECT_EQ(body->getComponent<NavObstacle>(), nullptr) << "only a kinematic body carves";
    // The controller's record of the tank points at the body.
    const auto& prop = scene().find("Tank")->getComponent<Tank_ID_Control_CS>()->Stored_TankProp;
    // Stops the test here on a null record, since the next lines read through it.
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->bodyScript.get(), main);
    EXPECT_EQ(prop->bodyTransform.get(), body);
}

TEST_F(MainBody, AKinematicBodyBecomesACarvingObstacleOfItsOwnSize) {
    // The hull's box and a turret turned across it count; a wheel with a body of its own and a trigger
    // volume do not. The set-up comes before the children's colliders wake.
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Body", "rotation": [0, 30, 0], "components": [
        {"type": "Rigidbody", "Is_Kinematic": true}, {"type": "MainBody_Setting_CS"},
        {"type": "BoxCollider", "Size": [3, 1.5, 5], "Center": [0, 0.75, 0]}], "children": [
        {"name": "Turret", "position": [0, 1.8, 0.5], "rotation": [0, 90, 0],
         "components": [{"type": "BoxCollider", "Size": [2, 0.6, 2.5]}]},
        {"name": "Wheel", "position": [2, 0, 0], "components": [{"type": "Rigidbody"}, {"type": "SphereCollider"}]},
        {"name": "Volume", "components": [{"type": "BoxCollider", "Size": [20, 20, 20], "Is_Trigger": true}]}]}]})"));
    // No frame has run since the load, so the obstacle must already exist once loading is done.
    auto* obstacle = scene().find("Body")->getComponent<NavObstacle>();
    ASSERT_NE(obstacle, nullptr);
    EXPECT_TRUE(obstacle->Carve);
    EXPECT_EQ(obstacle->Move_Threshold, 1.0f);
    EXPECT_EQ(obstacle->Shape, 0);
    // Heights decide this: the hull box spans 0 to 1.5 and the turret 1.8 ± 0.3, up to 2.1, so the
    // centre is at 1.05. Turned by 90 degrees, the turret reaches 1.25 along x and from -0.5 to
    // 1.5 along z, inside the hull's 1.5 and 2.5. Counting the 20-unit volume would swamp these
    // numbers.
    EXPECT_LT(glm::distance(obstacle->Center, Vec3(0, 1.05f, 0)), 1e-4f);
    EXPECT_LT(glm::distance(obstacle->Size, Vec3(3, 2.1f, 5)), 1e-4f);
    const NavObstacleDesc carved = obstacle->worldShape();
    EXPECT_LT(glm::distance(carved.halfExtents, Vec3(1.5f, 1.05f, 2.5f)), 1e-4f);
    // The yaw stays apart from the size. A box measured along the world's axes would have come out
    // wider than 3 by 5 for a body turned by 30 degrees.
    EXPECT_NEAR(carved.yawDegrees, 30.0f, 1e-3f);
}

TEST_F(MainBody, SoftLandingFreezesRotationAndDragsThenLetsGo) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Body", "position": [0, 5, 0], "components": [
        {"type": "Rigidbody", "Drag": 0.5}, {"type": "BoxCollider"},
        {"type": "MainBody_Setting_CS", "Soft_Landing_Flag": true}]}]})"));
    Rigidbody* rb = scene().find("Body")->getComponent<Rigidbody>();
    // Stops at 1.4 s, while the landing aid still holds; the next step goes to 1.6 s, so the
    // release must fall between the two.
    step(1.4, 0.02);
    EXPECT_EQ(rb->Drag, 20.0f);
    EXPECT_EQ(rb->Constraints, constraints::FreezeRotation);
    step(0.2, 0.02);
    // Drag must return to the scene's own 0.5, which shows that the set-up remembers the value it
    // replaced.
    EXPECT_EQ(rb->Drag, 0.5f);
    EXPECT_EQ(rb->Constraints, 0);
}

// Headless runs test only the renderers whose object has a component that hears of visibility: the
// body's own set-up component is one, so running gear that waits for the body to be seen still runs.
TEST_F(MainBody, TheBodyPublishesWhetherACameraSeesItHeadless) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera", "Far_Clip": 100}]},
        {"name": "Body", "position": [0, 0, 10], "components": [
            {"type": "MeshRenderer", "Mesh": "box"}, {"type": "MainBody_Setting_CS"}]}]})"));
    GameObject* body = scene().find("Body");
    auto* main = body->getComponent<MainBody_Setting_CS>();
    frames(1);
    EXPECT_TRUE(main->Visible_Flag);
    // Moves the body behind the camera, which saw it at z = 10.
    body->transform().setPosition({0, 0, -10});
    frames(1);
    EXPECT_FALSE(main->Visible_Flag);
    // Farther away than at first but well within the far clip of 100, so the flag must also come
    // back on after having gone off.
    body->transform().setPosition({0, 0, 20});
    frames(1);
    EXPECT_TRUE(main->Visible_Flag);
}

TEST_F(MainBody, TheStabiliserHoldsAPartToItsAxle) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Body", "children": [
        {"name": "Left", "position": [0, 1.5, 0], "rotation": [0, 0, 90], "components": [{"type": "Stabilizer_CS"}]},
        {"name": "Right", "position": [0, -1.5, 0], "components": [{"type": "Stabilizer_CS"}]},
        {"name": "Middle", "position": [0, 0, 0], "components": [{"type": "Stabilizer_CS"}]}]}]})"));
    // Runs a frame with the parts in their places before the knock; the 1.5 offset and the 90
    // degree tilt they have here are what later frames restore.
    frames(1);
    Transform& left = scene().find("Body/Left")->transform();
    // Moves the part on all three axes, so the check can tell the one that is held (y, from 2.0
    // back to 1.5) from the two left free.
    left.setLocalPosition({0.3f, 2.0f, -0.2f});
    left.setLocalEulerAngles({10, 35, 80});
    frames(1);
    EXPECT_EQ(left.localPosition(), Vec3(0.3f, 1.5f, -0.2f)) << "only the sideways drift is undone";
    // Of the knocked angles 10, 35 and 80, x goes back to 0 and z to 90, while y is kept.
    const Vec3 e = left.localEulerAngles();
    EXPECT_NEAR(e.x, 0.0f, 1e-3);
    EXPECT_NEAR(e.y, 35.0f, 1e-3) << "the spin about the axle stays";
    EXPECT_NEAR(e.z, 90.0f, 1e-3);
    // In line again and left alone for a frame, then knocked once more: still put back.
    frames(2);
    left.setLocalEulerAngles({0, 35, 70});
    frames(1);
    EXPECT_NEAR(left.localEulerAngles().z, 90.0f, 1e-3) << "a part held once is held again after it moves";

    // The argument names the side that lost its track: 1 takes the stabilisers at offsets -1.5 and
    // 0 and leaves the one at 1.5.
    scene().broadcastMessage(*scene().find("Body"), "TrackBroken_Linkage", 1);
    // The removal is looked for only after another frame.
    frames(1);
    EXPECT_NE(scene().find("Body/Left")->getComponent<Stabilizer_CS>(), nullptr);
    EXPECT_EQ(scene().find("Body/Right")->getComponent<Stabilizer_CS>(), nullptr);
    EXPECT_EQ(scene().find("Body/Middle")->getComponent<Stabilizer_CS>(), nullptr) << "an offset of 0 is the right side";
    // Losing the body takes no side argument, so the left part, spared above, must now go too.
    scene().broadcastMessage(*scene().find("Body"), "MainBodyBroken_Linkage");
    frames(1);
    EXPECT_EQ(scene().find("Body/Left")->getComponent<Stabilizer_CS>(), nullptr);
}

} // namespace
