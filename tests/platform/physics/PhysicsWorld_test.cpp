/*
 * Loads small scenes from JSON text, advances them by whole steps of 0.02 s and checks what came
 * of it: where bodies stand, what rays and overlaps find, and which calls the Physics_Probe
 * components recorded. Contacts show up only after steps(), since a probe is filled by the step,
 * while a query answers between steps and takes written poses along by itself. Three parameterised
 * suites run one test body over a table of scenes, for listeners, written poses and written
 * scales. The later tests turn on the order of edit, query and step, so moving a step or a ray
 * changes what they prove.
 */
#include "PhysicsTestSupport.h"

using namespace platform;

namespace {

using testing_support::Physics_Probe;
using testing_support::PhysicsFixture;

class PhysicsWorldTest : public PhysicsFixture {};

// The box is 1 high and centred at y = -0.5, so its top is at y = 0 and a unit box at rest on it
// has its centre at y = 0.5. It has no Rigidbody, and its probe records contacts from the ground's
// side. The text is one object without a comma after it, so a scene that adds more goes on with
// ",".
constexpr const char* kGround = R"({"name": "Ground", "position": [0, -0.5, 0], "components": [
    {"type": "BoxCollider", "Size": [20, 1, 20]}, {"type": "Physics_Probe"}]})";

// The number in the name is ~((1 << 2) | (1 << 10)) = ~1028 = -1029: all layer bits set but 2 and
// 10. The two boxes on those layers stand nearer than L11, so a mask that is not applied shows as
// a wrong name and not only as a wrong distance.
TEST_F(PhysicsWorldTest, MaskMinus1029SkipsLayers2And10) {
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [
        {"name": "L2", "layer": 2, "position": [0, 0, 2], "components": [{"type": "BoxCollider"}]},
        {"name": "L10", "layer": 10, "position": [0, 0, 4], "components": [{"type": "BoxCollider"}]},
        {"name": "L11", "layer": 11, "position": [0, 0, 6], "components": [{"type": "BoxCollider"}]}]})"));
    RaycastHit hit;
    ASSERT_TRUE(world().raycast({0, 0, 0}, {0, 0, 1}, 100, layers::SightMask, hit));
    EXPECT_EQ(hit.gameObject->name(), "L11");
    // The unit box at z = 6 has its near face at 5.5, and the normal there points back along the
    // ray.
    EXPECT_NEAR(hit.distance, 5.5f, 1e-4f);
    EXPECT_NEAR(hit.point.z, 5.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
    ASSERT_TRUE(world().raycast({0, 0, 0}, {0, 0, 1}, 100, -1, hit));
    EXPECT_EQ(hit.gameObject->name(), "L2");
    // The range of 5 ends short of L11's face at 5.5, and the two boxes within it are masked out,
    // so nothing is left to hit.
    EXPECT_FALSE(world().raycast({0, 0, 0}, {0, 0, 1}, 5.0f, layers::SightMask));
}

// Far comes first in the scene and Zone second, so raycastAll passes only if it sorts by distance
// and does not hand back the order of creation.
TEST_F(PhysicsWorldTest, RaysHitTriggersAndRaycastAllSortsByDistance) {
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [
        {"name": "Far", "position": [0, 0, 8], "components": [{"type": "BoxCollider"}]},
        {"name": "Zone", "position": [0, 0, 3], "components": [{"type": "BoxCollider", "Is_Trigger": true}]}]})"));
    RaycastHit hit;
    ASSERT_TRUE(world().raycast({0, 0, 0}, {0, 0, 1}, 100, -1, hit));
    EXPECT_EQ(hit.gameObject->name(), "Zone");
    EXPECT_TRUE(hit.collider->Is_Trigger);
    auto all = world().raycastAll({0, 0, 0}, {0, 0, 1}, 100, -1);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].gameObject->name(), "Zone");
    EXPECT_EQ(all[1].gameObject->name(), "Far");
    // The sphere lies wholly inside Zone, which spans z 2.5 to 3.5, so overlaps count triggers
    // too. The mask on the next line clears bit 0, the layer of an object whose text names none.
    EXPECT_EQ(world().overlapSphere({0, 0, 3}, 0.2f).size(), 1u);
    EXPECT_TRUE(world().overlapSphere({0, 0, 3}, 0.2f, ~(1 << 0)).empty());
}

// A hit names two objects: gameObject is the one that carries the collider, rigidbody and
// rigidbodyObject belong to the body the collider is part of. The sphere's centre is at y = 2 and
// its radius 0.5, so its top is at 2.5 and a ray from y = 10 travels 7.5.
TEST_F(PhysicsWorldTest, HitOnAChildColliderNamesTheBodyAndItsObject) {
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [{"name": "Hull", "components": [
        {"type": "Rigidbody", "Use_Gravity": false}, {"type": "BoxCollider"}],
        "children": [{"name": "Turret", "position": [0, 2, 0], "components": [{"type": "SphereCollider"}]}]}]})"));
    RaycastHit hit;
    ASSERT_TRUE(world().raycast({0, 10, 0}, {0, -1, 0}, 100, -1, hit));
    EXPECT_EQ(hit.gameObject->name(), "Turret");
    EXPECT_EQ(hit.rigidbodyObject->name(), "Hull");
    EXPECT_EQ(hit.rigidbody, object("Hull").getComponent<Rigidbody>());
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
}

// The box starts with its underside at y = 0.5 and so falls half a metre, about 0.32 s or 16
// steps. The 60 steps leave plenty of time for the single enter and a run of stays, which folded()
// reduces to one word each.
TEST_F(PhysicsWorldTest, ContactsBeginStayAndEndInOrderOnBothObjects) {
    ASSERT_TRUE(loadSceneText(std::string(R"({"scene": "T", "objects": [)") + kGround + R"(,
        {"name": "Box", "position": [0, 1, 0], "components": [
            {"type": "Rigidbody"}, {"type": "BoxCollider"}, {"type": "Physics_Probe"}]}]})"));
    steps(60);
    auto& box = get<Physics_Probe>("Box");
    auto& ground = get<Physics_Probe>("Ground");
    EXPECT_EQ(box.folded(), "enter:Ground stay:Ground");
    EXPECT_EQ(ground.folded(), "enter:Box stay:Box");
    EXPECT_EQ(box.count("enter:Ground"), 1);
    ASSERT_FALSE(box.collisions.empty());
    const Collision& first = box.collisions.front();
    // A Collision describes the other side as its receiver sees it: the ground has no body, so the
    // box gets a null rigidbody here, and the contact normal has the opposite sign in the ground's
    // copy.
    EXPECT_EQ(first.rigidbody, nullptr);
    ASSERT_FALSE(first.contacts.empty());
    EXPECT_NEAR(first.contacts[0].normal.y, 1.0f, 1e-3f); // from the ground towards the box
    // The box is at rest by now, so its own velocity adds next to nothing and the accepted range
    // is about 2.0 to 3.4. Free fall over 0.5 m gives sqrt(2 * 9.81 * 0.5) = 3.1 m/s, so the value
    // must be the speed before the impact was resolved.
    EXPECT_NEAR(first.relativeVelocity.y, std::abs(get<Rigidbody>("Box").velocity().y) + 2.7f, 0.7f);
    EXPECT_NEAR(ground.collisions.front().contacts[0].normal.y, -1.0f, 1e-3f);
    // Lifting the box out of contact must give the exit within one step, on both objects. The five
    // steps after that are too short for it to fall back from y = 10, so a second exit could only
    // be a repeat.
    object("Box").transform().setPosition({0, 10, 0});
    steps(1);
    EXPECT_EQ(box.folded(), "enter:Ground stay:Ground exit:Ground");
    EXPECT_EQ(ground.folded(), "enter:Box stay:Box exit:Box");
    steps(5);
    EXPECT_EQ(box.count("exit:Ground"), 1);
}

// The collider sits on Skirt and the body on Hull. The ground's probe writes down
// Collision::other, which is the body's object, while Collision::collider still leads to Skirt.
TEST_F(PhysicsWorldTest, OtherObjectOfAChildColliderIsTheBodysObject) {
    ASSERT_TRUE(loadSceneText(std::string(R"({"scene": "T", "objects": [)") + kGround + R"(,
        {"name": "Hull", "position": [0, 1, 0], "components": [{"type": "Rigidbody"}, {"type": "Physics_Probe"}],
         "children": [{"name": "Skirt", "components": [{"type": "BoxCollider"}, {"type": "Physics_Probe"}]}]}]})"));
    steps(40);
    auto& ground = get<Physics_Probe>("Ground");
    ASSERT_FALSE(ground.collisions.empty());
    EXPECT_EQ(ground.calls.front(), "enter:Hull");
    EXPECT_EQ(ground.collisions.front().collider->gameObject().name(), "Skirt");
    // Both the collider's object and the body's object hear of it.
    EXPECT_EQ(get<Physics_Probe>("Hull").calls.front(), "enter:Ground");
    EXPECT_EQ(get<Physics_Probe>("Hull/Skirt").calls.front(), "enter:Ground");
}

// Zone reaches from -2 to 2 on each axis, so Mover at z = 10 is outside and at z = 1 inside. Mover
// is kinematic, which is enough of a body for trigger calls. Rock stays silent throughout, even
// with Mover's sphere at distance 1, the sum of the two radii of 0.5.
TEST_F(PhysicsWorldTest, TriggersNeedARigidBodyOnOneSide) {
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [
        {"name": "Zone", "components": [{"type": "BoxCollider", "Is_Trigger": true, "Size": [4, 4, 4]},
                                         {"type": "Physics_Probe"}]},
        {"name": "Rock", "components": [{"type": "SphereCollider"}, {"type": "Physics_Probe"}]},
        {"name": "Mover", "position": [0, 0, 10], "components": [
            {"type": "Rigidbody", "Is_Kinematic": true}, {"type": "SphereCollider"}, {"type": "Physics_Probe"}]}]})"));
    steps(5);
    EXPECT_TRUE(get<Physics_Probe>("Zone").calls.empty()); // the rock overlaps, but nothing has a body
    EXPECT_TRUE(get<Physics_Probe>("Rock").calls.empty());
    object("Mover").transform().setPosition({0, 0, 1});
    steps(3);
    object("Mover").transform().setPosition({0, 0, 10});
    steps(2);
    EXPECT_EQ(get<Physics_Probe>("Zone").folded(), "trigger-enter:Mover trigger-stay:Mover trigger-exit:Mover");
    EXPECT_EQ(get<Physics_Probe>("Mover").folded(), "trigger-enter:Zone trigger-stay:Zone trigger-exit:Zone");
    EXPECT_TRUE(get<Physics_Probe>("Rock").calls.empty());
}

// A trigger and a sleeping body inside it stand still, so their pair keeps its points without being
// tested again; the trigger must still hear the body stay, and hear it leave when the trigger moves
// away or shrinks, all without waking it.
TEST_F(PhysicsWorldTest, ATriggerKeepsSeeingASleepingBodyAndSeesItGoWhenTheTriggerMovesOrShrinks) {
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "Size": [20, 1, 20]}]},
        {"name": "Box", "position": [0, 0.5, 0], "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]},
        {"name": "Zone", "position": [0, 1, 0], "components": [
            {"type": "BoxCollider", "Is_Trigger": true, "Size": [4, 4, 4]}, {"type": "Physics_Probe"}]}]})"));
    auto& probe = get<Physics_Probe>("Zone");
    auto& box = get<Rigidbody>("Box");
    // Waits for sleep for at most 300 steps, 6 s of simulated time; the assertion after it keeps a
    // box that stays awake from making the rest of the test meaningless.
    for (int i = 0; i < 300 && !box.isSleeping(); ++i) steps(1);
    ASSERT_TRUE(box.isSleeping());
    // Cleared only once the box sleeps, so that the ten steps that follow must give exactly ten
    // stays, one for each step.
    probe.calls.clear();
    steps(10);
    EXPECT_EQ(probe.count("trigger-stay:Box"), 10);

    // 5 cm clear of the box: the bounds still overlap, so only the narrow phase can tell.
    object("Zone").transform().setPosition({0, 1, 2.55f});
    steps(2);
    object("Zone").transform().setPosition({0, 1, 0});
    steps(2);
    // The first stay is left from the ten steps above. At z = 2.55 the zone's near face is at 0.55
    // and the box's at 0.5, which ends the pair, and moving back starts a new one with its own
    // enter.
    EXPECT_EQ(probe.folded(), "trigger-stay:Box trigger-exit:Box trigger-enter:Box trigger-stay:Box");

    probe.calls.clear();
    auto& zone = get<BoxCollider>("Zone");
    // Only fields are written here, no pose, so the step itself has to notice them. With the
    // object at y = 1 the zone now spans y 3.5 to 4.5, well above the box's top at 1.
    zone.Center = {0, 3, 0};
    zone.Size = {1, 1, 1};
    steps(2);
    EXPECT_EQ(probe.folded(), "trigger-exit:Box");
    EXPECT_TRUE(box.isSleeping());
}

// Contacts are gathered only where a component takes the calls, so a listener on either side, on a
// body's object or on its child collider's object, and one that arrives while touching, must hear them.
struct ListenerCase {
    const char* name;
    const char* objects;   // the scene's objects, none with a probe
    const char* listener;  // the object given the probe
    int stepsBefore;       // steps before the probe is added
    const char* expected;  // its calls, folded, after 30 more steps
};

// The same ground as kGround without its probe, so that the probe a ListenerTest case adds is the
// only listener in the scene.
constexpr const char* kBareGround = R"({"name": "Ground", "position": [0, -0.5, 0], "components": [
    {"type": "BoxCollider", "Size": [20, 1, 20]}]})";
constexpr const char* kFallingBox = R"({"name": "Box", "position": [0, 1, 0], "components": [
    {"type": "Rigidbody"}, {"type": "BoxCollider"}]})";
// The body's object has no collider of its own and the collider's object has no body, so the two
// places where a listener may sit are different objects.
constexpr const char* kHullWithSkirt = R"({"name": "Hull", "position": [0, 1, 0], "components": [{"type": "Rigidbody"}],
    "children": [{"name": "Skirt", "components": [{"type": "BoxCollider"}]}]})";
// Two objects in one string, joined by a comma. Mover starts inside the zone, so the first step
// already finds the overlap. The word "Zone" in the text also tells the test to leave the ground
// out.
constexpr const char* kZoneAndMover = R"({"name": "Zone", "components": [
    {"type": "BoxCollider", "Is_Trigger": true, "Size": [4, 4, 4]}]},
    {"name": "Mover", "position": [0, 0, 1], "components": [
    {"type": "Rigidbody", "Is_Kinematic": true}, {"type": "SphereCollider"}]})";

// How a type's calls are found: an override anywhere between Component and the type counts, also one
// of a single call and one kept private.
struct Takes_Exit_Only : Component {
    void onCollisionExit(const Collision&) override {}
};
struct Inherits_Probe : Physics_Probe {};
class Private_Trigger : public Component {
    void onTriggerStay(Collider&) override {}
};
// Checked when the file is compiled, so a mistake stops the build and not a run. Component's own
// empty handlers must not count as overrides, or each component would make its contacts be
// gathered.
static_assert(!detail::overridesCollisionCalls<Component>() && !detail::overridesTriggerCalls<Component>());
// The built-in components must not count as listeners either, since a scene is full of them.
static_assert(!detail::overridesCollisionCalls<Rigidbody>() && !detail::overridesTriggerCalls<BoxCollider>());
static_assert(detail::overridesCollisionCalls<Takes_Exit_Only>() && !detail::overridesTriggerCalls<Takes_Exit_Only>());
static_assert(detail::overridesCollisionCalls<Inherits_Probe>() && detail::overridesTriggerCalls<Inherits_Probe>());
static_assert(detail::overridesTriggerCalls<Private_Trigger>());

class ListenerTest : public PhysicsFixture, public ::testing::WithParamInterface<ListenerCase> {};

TEST_P(ListenerTest, HearsItsContactsWhoeverElseListens) {
    const ListenerCase& c = GetParam();
    std::string objects = c.objects;
    // The ground is added for the cases that need something to land on; the zone cases are known
    // by their text and run without it.
    if (objects.find("Zone") == std::string::npos) objects = std::string(kBareGround) + ", " + objects;
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [)" + objects + "]}"));
    steps(c.stepsBefore);
    // The probe is added by code after stepsBefore steps and is not in the scene's text. With 40
    // steps before it the box has been lying on the ground for about half a second when its
    // listener arrives.
    auto* probe = object(c.listener).addComponent<Physics_Probe>();
    steps(30);
    // ArrivingWhileTouching expects an enter although the touch is old: with nobody listening the
    // pair was not gathered, so for the calls it begins now. Had the ground carried a probe from
    // the start, as kGround does, the pair would be known already and a late listener would hear
    // only stays.
    EXPECT_EQ(probe->folded(), c.expected);
}

// The last argument turns each case's name into the test's name. Googletest accepts only letters,
// digits and underscores there, and the names must differ within the suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListenerTest,
    ::testing::Values(ListenerCase{"Body", kFallingBox, "Box", 0, "enter:Ground stay:Ground"},
                      ListenerCase{"Scenery", kFallingBox, "Ground", 0, "enter:Box stay:Box"},
                      ListenerCase{"BodyOfAChildCollider", kHullWithSkirt, "Hull", 0, "enter:Ground stay:Ground"},
                      ListenerCase{"ChildCollider", kHullWithSkirt, "Hull/Skirt", 0, "enter:Ground stay:Ground"},
                      ListenerCase{"ArrivingWhileTouching", kFallingBox, "Box", 40, "enter:Ground stay:Ground"},
                      ListenerCase{"TriggerZone", kZoneAndMover, "Zone", 0, "trigger-enter:Mover trigger-stay:Mover"},
                      ListenerCase{"BodyInAZone", kZoneAndMover, "Mover", 0, "trigger-enter:Zone trigger-stay:Zone"}),
    [](const auto& info) { return std::string(info.param.name); });

// Turret's box is 3 long and centred 2 ahead of its object, so it covers z 0.5 to 3.5 and a ray at
// z = 2.5 meets it but not the hull's own unit box. Turning the turret by 90 degrees about y
// carries that stretch onto x. No step runs in between, so the query has to pick up the turned
// child itself.
TEST_F(PhysicsWorldTest, CompoundFollowsATurningChild) {
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [{"name": "Hull", "components": [
        {"type": "Rigidbody", "Is_Kinematic": true}, {"type": "BoxCollider"}],
        "children": [{"name": "Turret", "position": [0, 1, 0], "components": [
            {"type": "BoxCollider", "Size": [0.2, 0.2, 3], "Center": [0, 0, 2]}]}]}]})"));
    RaycastHit hit;
    EXPECT_TRUE(world().raycast({0, 10, 2.5f}, {0, -1, 0}, 100, -1, hit));
    EXPECT_FALSE(world().raycast({2.5f, 10, 0}, {0, -1, 0}, 100, -1, hit));
    object("Hull/Turret").transform().setLocalEulerAngles({0, 90, 0});
    ASSERT_TRUE(world().raycast({2.5f, 10, 0}, {0, -1, 0}, 100, -1, hit));
    EXPECT_EQ(hit.gameObject->name(), "Turret");
    EXPECT_FALSE(world().raycast({0, 10, 2.5f}, {0, -1, 0}, 100, -1, hit));
}

// attachedRigidbody() must name the new body right after addComponent, before any step. The turret
// starts at world height 0.5 + 3 = 3.5 and drops onto the hull, whose top is at y = 1, so it rests
// at 1.5. It stays a child of the hull in the hierarchy all the while, and the kinematic hull does
// not give way under the landing.
TEST_F(PhysicsWorldTest, ChildGivenItsOwnBodyTakesItsCollidersAlong) {
    ASSERT_TRUE(loadSceneText(std::string(R"({"scene": "T", "objects": [)") + kGround + R"(,
        {"name": "Hull", "position": [0, 0.5, 0], "components": [{"type": "Rigidbody", "Is_Kinematic": true},
                                                                  {"type": "BoxCollider"}],
         "children": [{"name": "Turret", "position": [0, 3, 0], "components": [{"type": "BoxCollider"}]}]}]})"));
    auto& turretBox = get<BoxCollider>("Hull/Turret");
    EXPECT_EQ(turretBox.attachedRigidbody(), object("Hull").getComponent<Rigidbody>());
    Rigidbody* own = object("Hull/Turret").addComponent<Rigidbody>();
    EXPECT_EQ(turretBox.attachedRigidbody(), own);
    object("Hull").transform().setParent(nullptr); // no-op for the hull: it is at the top already
    steps(50);
    EXPECT_EQ(object("Hull/Turret").parent(), &object("Hull"));
    EXPECT_NEAR(object("Hull/Turret").transform().position().y, 1.5f, 0.05f); // fell onto the hull
    EXPECT_NEAR(object("Hull").transform().position().y, 0.5f, 1e-5f);
}

// The pair is written as [3, 0] and read back as (0, 3), which shows the symmetry. Ghost falls
// freely for 1 s, from y = 1 to about -3.9, and since the pair is ignored no call reaches its
// probe either.
TEST_F(PhysicsWorldTest, LayerMatrixIsSymmetricAndLetsBodiesPass) {
    ASSERT_TRUE(loadSceneText(std::string(R"({"scene": "T", "settings": {"physics":
        {"ignore_layer_collisions": [[3, 0]]}}, "objects": [)") + kGround + R"(,
        {"name": "Ghost", "layer": 3, "position": [0, 1, 0], "components": [
            {"type": "Rigidbody"}, {"type": "BoxCollider"}, {"type": "Physics_Probe"}]},
        {"name": "Solid", "layer": 4, "position": [3, 1, 0], "components": [
            {"type": "Rigidbody"}, {"type": "BoxCollider"}]}]})"));
    EXPECT_TRUE(world().getIgnoreLayerCollision(0, 3));
    EXPECT_FALSE(world().getIgnoreLayerCollision(0, 4));
    steps(50);
    EXPECT_LT(object("Ghost").transform().position().y, -1.0f);
    EXPECT_NEAR(object("Solid").transform().position().y, 0.5f, 0.05f);
    EXPECT_TRUE(get<Physics_Probe>("Ghost").calls.empty());
    // Solid already rests on the ground, so the change must end a contact that exists and not only
    // keep new ones from forming. In 20 steps, 0.4 s, it falls about 0.78 m, from 0.5 to below 0.
    world().ignoreLayerCollision(0, 4);
    steps(20);
    EXPECT_LT(object("Solid").transform().position().y, 0.0f);
}

TEST_F(PhysicsWorldTest, RemovedBodiesMakeNoFurtherCalls) {
    ASSERT_TRUE(loadSceneText(std::string(R"({"scene": "T", "objects": [)") + kGround + R"(,
        {"name": "A", "position": [-2, 0.5, 0], "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]},
        {"name": "B", "position": [2, 0.5, 0], "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]}]})"));
    steps(10);
    auto& ground = get<Physics_Probe>("Ground");
    EXPECT_EQ(ground.count("enter:A"), 1);
    ground.calls.clear();
    // The two ways of removal differ in time: remove() leaves A in place until the end of the
    // frame, so A may still call during the next step, while B's collider is gone before it. That
    // is why the list is cleared once more before the ten steps that must stay silent.
    scene().remove(object("A"));             // at the end of the frame
    scene().removeImmediate(*object("B").getComponent<BoxCollider>()); // at once
    steps(1); // A still answers within the frame of the request
    EXPECT_EQ(ground.count("stay:B"), 0);
    ground.calls.clear();
    steps(10);
    for (const auto& c : ground.calls) ADD_FAILURE() << "stale call " << c;
    // B lost only its collider, so its body still counts; A's body is gone and the ground never
    // had one.
    EXPECT_EQ(world().bodyCount(), 1);
}

// The five steps each meet the same bad size and yet one error is logged. Correcting the size is
// enough to bring the collider in at the next step, without adding the component again.
TEST_F(PhysicsWorldTest, ZeroSizeColliderIsRefusedOnceAndLeftOut) {
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [{"name": "Flat", "components": [
        {"type": "Rigidbody"}, {"type": "BoxCollider", "Size": [1, 0, 1]}]}]})"));
    steps(5);
    EXPECT_EQ(logs.count(LogLevel::Error, "BoxCollider on 'Flat'"), 1);
    EXPECT_FALSE(world().raycast({0, 5, 0}, {0, -1, 0}, 100, -1));
    get<BoxCollider>("Flat").Size = {1, 1, 1};
    steps(1);
    // The ray starts 5 above wherever the object is now, because its body is under gravity and
    // need not be at the origin any more.
    EXPECT_TRUE(world().raycast(object("Flat").transform().position() + Vec3(0, 5, 0), {0, -1, 0}, 100, -1));
}

// Three samples over 20 units make cells of 10, and the object stands at the field's corner (-10,
// -10). Sample 4 is row 1, column 1, thus the middle, at world (0, 0); its height of 1 is scaled
// by Size.y = 2 and gives 2.
TEST_F(PhysicsWorldTest, TerrainHoldsABodyAndGivesNavigationItsSamples) {
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [
        {"name": "Terrain", "position": [-10, 0, -10], "components": [{"type": "TerrainCollider",
            "Columns": 3, "Rows": 3, "Size": [20, 2, 20], "Heights": [0, 0, 0, 0, 1, 0, 0, 0, 0]}]},
        {"name": "Block", "position": [5, 0, -10], "components": [{"type": "BoxCollider"}]},
        {"name": "Ball", "position": [3, 5, 3], "components": [{"type": "Rigidbody"}, {"type": "SphereCollider"}]}]})"));
    EXPECT_NEAR(get<TerrainCollider>("Terrain").sampleHeight(0, 0), 2.0f, 1e-5f);
    RaycastHit hit;
    ASSERT_TRUE(world().raycast({0, 10, 0}, {0, -1, 0}, 100, -1, hit));
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);
    steps(100);
    EXPECT_GT(object("Ball").transform().position().y, 0.4f); // rolled off the hump, still on the field
    StaticGeometry g;
    world().collectStaticGeometry(g);
    // One box makes 12 triangles, 36 indices over 8 corners, and that is Block alone: the terrain
    // is handed over as a height field and not as triangles, and Ball has a body and so is not
    // static.
    EXPECT_EQ(g.indices.size(), 36u);
    EXPECT_EQ(g.vertices.size(), 8u);
    ASSERT_EQ(g.heightFields.size(), 1u);
    EXPECT_EQ(g.heightFields[0].heights[4], 2.0f);
    EXPECT_EQ(g.heightFields[0].origin, Vec3(-10, 0, -10));
    EXPECT_EQ(g.heightFields[0].cellX, 10.0f);
}

TEST_F(PhysicsWorldTest, BoxAddedToAMeshedObjectFitsTheMesh) {
    // The provider is a hook shared by the whole program, not part of the scene, so it must be set
    // before the colliders are added and cleared afterwards, or it would go on shaping boxes in
    // later tests.
    setMeshBoundsProvider([](const GameObject& o, Vec3& centre, Vec3& size) {
        // Returning false leaves the box at its default, which the check of the plain object's
        // unit size relies on.
        if (o.name() != "Meshed") return false;
        centre = {0, 0.5f, 0};
        size = {2, 1, 4};
        return true;
    });
    GameObject& meshed = scene().createObject("Meshed");
    GameObject& plain = scene().createObject("Plain");
    auto* a = meshed.addComponent<BoxCollider>();
    auto* b = plain.addComponent<BoxCollider>();
    setMeshBoundsProvider(nullptr);
    EXPECT_EQ(a->Size, Vec3(2, 1, 4));
    EXPECT_EQ(a->Center, Vec3(0, 0.5f, 0));
    EXPECT_EQ(b->Size, Vec3(1, 1, 1));
}

// One bad entry must not cost the others: the load succeeds, the valid gravity is taken, substeps
// stays at 4 instead of 0, and both the refused value and the unknown key are named in the log.
TEST_F(PhysicsWorldTest, BadSettingsAreReportedAndKept) {
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "settings": {"physics": {"substeps": 0, "gravity": [0, -5, 0],
        "wobble": 1}}, "objects": []})"));
    EXPECT_EQ(world().settings().substeps, 4);
    EXPECT_EQ(world().gravity(), Vec3(0, -5, 0));
    EXPECT_TRUE(logs.contains(LogLevel::Warning, "\"substeps\""));
    EXPECT_TRUE(logs.contains(LogLevel::Warning, "\"wobble\""));
}

TEST_F(PhysicsWorldTest, SettingsOutsideTheirRangeAreRefusedAndTheDefaultKept) {
    // Each would have been taken before: an infinite gravity, or an integer that wraps into the range.
    struct Case {
        const char* settings;
        const char* key;
    };
    // 1e39 and -1e308 are finite as double but too large for float, while -2000 fits in a float
    // and is refused for its size alone. 4294967297 is 2^32 + 1 and would be a valid-looking 1 if
    // cut to 32 bits. 4294967296 would become 0 and turn the pair into [0, 1], which is why the
    // loop looks at layers 0 and 1.
    const Case cases[] = {
        {R"("gravity": [0, -1e308, 0])", "\"gravity\""},
        {R"("gravity": [0, -2000, 0])", "\"gravity\""},
        {R"("gravity": [1e39, 0, 0])", "\"gravity\""},
        {R"("substeps": 4294967297)", "\"substeps\""},
        {R"("solver_iterations": 18446744073709551615)", "\"solver_iterations\""},
        {R"("ignore_layer_collisions": [[4294967296, 1]])", "\"ignore_layer_collisions\""},
        {R"("free_hinge_erp": 1.5)", "\"free_hinge_erp\""},
        {R"("free_hinge_correction": -1)", "\"free_hinge_correction\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // Cleared for each case, since several share a key and a warning left by the case before
        // would let the next one pass.
        logs.clear();
        ASSERT_TRUE(loadSceneText(std::string(R"({"scene": "T", "settings": {"physics": {)") + c.settings +
                                  R"(}}, "objects": []})"));
        EXPECT_EQ(world().gravity(), Vec3(0, -9.81f, 0));
        EXPECT_EQ(world().settings().substeps, 4);
        EXPECT_EQ(world().settings().solverIterations, 10);
        EXPECT_FALSE(world().getIgnoreLayerCollision(0, 1));
        EXPECT_TRUE(logs.contains(LogLevel::Warning, c.key));
    }
}

// Ball and Dull fall from the same height, so the material is the only difference between them. If
// the full 0.9 applies, Ball leaves the ground with 0.81 of its energy, and a drop of 2.5 m brings
// its centre back to about 2.5; the limit of 1.2 leaves wide room for losses. Dull must be at rest
// after the 2 s.
TEST_F(PhysicsWorldTest, BouncyMaterialsBounce) {
    ASSERT_TRUE(loadSceneText(std::string(R"({"scene": "T", "objects": [)") + kGround + R"(,
        {"name": "Rubber", "components": [{"type": "PhysicMaterial", "Bounciness": 0.9, "Bounce_Combine": 3}]},
        {"name": "Ball", "position": [0, 3, 0], "components": [{"type": "Rigidbody"},
            {"type": "SphereCollider", "Material": "Rubber"}]},
        {"name": "Dull", "position": [3, 3, 0], "components": [{"type": "Rigidbody"}, {"type": "SphereCollider"}]}]})"));
    float highest = 0.0f;
    bool landed = false;
    for (int i = 0; i < 100; ++i) {
        steps(1);
        const float y = object("Ball").transform().position().y;
        // Heights count only after the first landing; otherwise the starting height of 3 would
        // satisfy the check without a bounce.
        if (y < 0.6f) landed = true;
        if (landed) highest = std::max(highest, y);
    }
    EXPECT_GT(highest, 1.2f);
    EXPECT_NEAR(object("Dull").transform().position().y, 0.5f, 0.05f);
}

} // namespace

namespace {

// Reads the scene from the source tree, so a change to that file can fail this test: it needs an
// object named Test_Rig with a body, four joints in all, and no error logged while it loads and
// runs for 3 s.
TEST_F(PhysicsWorldTest, TestSceneLoadsAndTheRigDrivesOff) {
    ASSERT_TRUE(engine.loadSceneNow(TANKS_SOURCE_DIR "/content/scenes/physics_test.json"));
    steps(150);
    EXPECT_EQ(logs.count(LogLevel::Error), 0);
    GameObject& rig = object("Test_Rig");
    EXPECT_GT(rig.transform().position().y, 0.0f); // on the ground, not through it
    EXPECT_GT(glm::length(get<Rigidbody>("Test_Rig").velocity()), 0.5f);
    EXPECT_EQ(world().jointCount(), 4);
}

} // namespace

namespace {

// A query syncs only the records whose pose was written since the last sync: each kind must come along.
struct PoseCase {
    const char* name;
    const char* objects; // the thing to move stands at the origin, over nothing else
    const char* moved;   // the object whose pose is written
    const char* hit;     // the object a ray down onto the new place names
};

// Googletest finds this by argument-dependent lookup. Without it a case would be printed as its
// raw bytes, which here are pointers that can differ from run to run.
void PrintTo(const PoseCase& c, std::ostream* os) { *os << c.name; }

class QueryPoseTest : public PhysicsFixture, public ::testing::WithParamInterface<PoseCase> {};

TEST_P(QueryPoseTest, AQuerySeesEveryPoseWrittenSinceTheLastSync) {
    const PoseCase& c = GetParam();
    ASSERT_TRUE(loadSceneText(std::string(R"({"scene": "T", "objects": [)") + c.objects + "]}"));
    steps(1); // the step's own sync has run: what follows takes the query's path
    Transform& moved = object(c.moved).transform();
    RaycastHit hit;
    const Vec3 down(0, -1, 0);
    ASSERT_TRUE(world().raycast({0, 10, 0}, down, 100, -1, hit));
    float was = 0.0f;
    // The write is relative: first by 10 - 0, then by 25 - 10 = 15, so the object lands on x
    // whatever its own record looks like. The old place must then be empty and the sphere at the
    // new one must find exactly one collider, which rules out a stale copy left behind as well as
    // a doubled one.
    for (const float x : {10.0f, 25.0f}) { // twice: the second write comes after a query's sync
        moved.setPosition(moved.position() + Vec3(x - was, 0, 0));
        ASSERT_TRUE(world().raycast({x, 10, 0}, down, 100, -1, hit)) << x;
        EXPECT_EQ(hit.gameObject->name(), c.hit);
        EXPECT_FALSE(world().raycast({was, 10, 0}, down, 100, -1)) << x;
        EXPECT_EQ(world().overlapSphere({x, 0, 0}, 0.1f).size(), 1u);
        was = x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachKindOfRecord, QueryPoseTest,
    ::testing::Values(
        PoseCase{"StaticCollider", R"({"name": "Wall", "components": [{"type": "BoxCollider"}]})", "Wall", "Wall"},
        PoseCase{"StaticTrigger", R"({"name": "Zone", "components": [{"type": "BoxCollider", "Is_Trigger": true}]})",
                 "Zone", "Zone"},
        PoseCase{"Body", R"({"name": "Crate", "components": [{"type": "Rigidbody", "Use_Gravity": false},
                              {"type": "BoxCollider"}]})", "Crate", "Crate"},
        // The arm moves against its hull, which stays at -30: the compound's child moves alone.
        PoseCase{"CompoundChild", R"({"name": "Hull", "position": [-30, 0, 0], "components": [
                     {"type": "Rigidbody", "Is_Kinematic": true}, {"type": "BoxCollider"}],
                     "children": [{"name": "Arm", "position": [30, 0, 0], "components": [{"type": "BoxCollider"}]}]})",
                 "Hull/Arm", "Arm"},
        // A body's trigger is an object of its own that follows the body.
        PoseCase{"TriggerOfABody", R"({"name": "Tank", "components": [{"type": "Rigidbody", "Use_Gravity": false}],
                     "children": [{"name": "Sensor", "components": [{"type": "SphereCollider", "Is_Trigger": true}]}]})",
                 "Tank", "Sensor"}),
    [](const auto& info) { return std::string(info.param.name); });

// A few written among many are sorted into place, many are read off the world's list: both see all.
TEST_F(PhysicsWorldTest, AQuerySeesAFewOrManyPoseWritesAmongManyColliders) {
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": []})"));
    std::vector<GameObject*> posts;
    for (int i = 0; i < 100; ++i) {
        GameObject& o = scene().createObject("Post" + std::to_string(i));
        o.transform().setPosition({2.0f * static_cast<float>(i), 0, 0});
        o.addComponent<BoxCollider>();
        posts.push_back(&o);
    }
    steps(1);
    const Vec3 down(0, -1, 0);
    for (const int moved : {3, 60}) {
        // 97 and 100 have no common factor, so i * 97 % 100 picks a different post for each i, and
        // in jumbled order: 0, 97, 94 and so on. The writes therefore do not arrive in the order
        // in which the colliders were created.
        for (int i = 0; i < moved; ++i) posts[static_cast<size_t>(i * 97 % 100)]->transform().setPosition({2.0f * i, 0, 20});
        RaycastHit hit;
        for (int i = 0; i < moved; ++i) {
            ASSERT_TRUE(world().raycast({2.0f * i, 10, 20}, down, 100, -1, hit)) << moved << " " << i;
            EXPECT_EQ(hit.gameObject, posts[static_cast<size_t>(i * 97 % 100)]);
            // The post's old place in the row at z = 0 must be free. Posts stand 2 apart and are 1
            // wide, so a neighbour cannot be hit in its stead.
            EXPECT_FALSE(world().raycast({2.0f * static_cast<float>(i * 97 % 100), 10, 0}, down, 100, -1)) << moved << " " << i;
        }
        // The step takes in what is still pending, so the round of 60 starts with no writes left
        // over from the round of 3.
        steps(1);
    }
}

TEST_F(PhysicsWorldTest, AQuerySeesCollidersAddedRemovedAndDisabledAtOnce) {
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [
        {"name": "Hull", "components": [{"type": "Rigidbody", "Is_Kinematic": true}, {"type": "BoxCollider"}]},
        {"name": "Wall", "position": [5, 0, 0], "components": [{"type": "BoxCollider"}]}]})"));
    // The last step in this test: from here on each ray has to find the edits before it through
    // the query's own update.
    steps(1);
    const Vec3 down(0, -1, 0);
    GameObject& post = scene().createObject("Post");
    post.transform().setPosition({10, 0, 0});
    auto* box = post.addComponent<BoxCollider>();
    EXPECT_TRUE(world().raycast({10, 10, 0}, down, 100, -1));
    scene().removeImmediate(*box);
    EXPECT_FALSE(world().raycast({10, 10, 0}, down, 100, -1));
    get<BoxCollider>("Wall").setEnabled(false);
    EXPECT_FALSE(world().raycast({5, 10, 0}, down, 100, -1));
    get<BoxCollider>("Wall").setEnabled(true);
    EXPECT_TRUE(world().raycast({5, 10, 0}, down, 100, -1));
    // A second collider on the body: the body is built again before the query.
    GameObject& arm = scene().createObject("Arm");
    arm.transform().setParent(&object("Hull").transform());
    // Set after the parent, so that the 5 is measured from the hull and the ray at z = 5 meets the
    // arm.
    arm.transform().setLocalPosition({0, 0, 5});
    auto* armBox = arm.addComponent<BoxCollider>();
    RaycastHit hit;
    ASSERT_TRUE(world().raycast({0, 10, 5}, down, 100, -1, hit));
    EXPECT_EQ(hit.rigidbodyObject, &object("Hull"));
    EXPECT_TRUE(world().raycast({0, 10, 0}, down, 100, -1));
    scene().removeImmediate(*armBox);
    EXPECT_FALSE(world().raycast({0, 10, 5}, down, 100, -1));
    EXPECT_TRUE(world().raycast({0, 10, 0}, down, 100, -1)); // the hull's own box is back in the world
}

// Field edits reach the queries at the next step or sync(), and at once on an object whose pose was
// written too; the layer mask reads the layer as it is.
TEST_F(PhysicsWorldTest, FieldEditsReachQueriesAtTheNextStepOrWithAPoseWrite) {
    // The widths are chosen around the rays: 5 reaches x = 2.5 and is hit at 2, 9 reaches 4.5 and
    // is hit at 4, and 1 reaches only 0.5 and is missed at 2.
    ASSERT_TRUE(loadSceneText(R"({"scene": "T", "objects": [
        {"name": "Wall", "components": [{"type": "BoxCollider"}]},
        {"name": "Crate", "position": [20, 0, 0], "components": [{"type": "Rigidbody", "Is_Kinematic": true},
                                                                  {"type": "BoxCollider"}]}]})"));
    steps(1);
    const Vec3 down(0, -1, 0);
    auto& wall = get<BoxCollider>("Wall");
    wall.Size = {5, 1, 1};
    EXPECT_FALSE(world().raycast({2, 10, 0}, down, 100, -1)); // not yet
    steps(1);
    EXPECT_TRUE(world().raycast({2, 10, 0}, down, 100, -1));
    wall.Size = {9, 1, 1};
    world().sync();
    EXPECT_TRUE(world().raycast({4, 10, 0}, down, 100, -1));
    // With a pose write on the same object the query brings the whole record along.
    wall.Size = {1, 1, 1};
    // The value is the one the wall already has; the write itself is what marks the object for the
    // next query.
    wall.transform().setPosition({0, 0, 0});
    EXPECT_FALSE(world().raycast({2, 10, 0}, down, 100, -1));
    // An edit after a query's sync still reaches the step.
    wall.Size = {5, 1, 1};
    auto& crate = get<BoxCollider>("Crate");
    // The crate is written and queried first and only then resized, so its record has just been
    // brought up to date when the edit comes. The step must compare the fields again and not rely
    // on that sync.
    crate.transform().setPosition({20, 0, 0});
    EXPECT_TRUE(world().raycast({20, 10, 0}, down, 100, -1));
    crate.Size = {1, 1, 5};
    steps(1);
    EXPECT_TRUE(world().raycast({2, 10, 0}, down, 100, -1));
    EXPECT_TRUE(world().raycast({20, 10, 2}, down, 100, -1));
    // No step follows: the mask is tested against the object's present layer.
    object("Wall").setLayer(5);
    EXPECT_FALSE(world().raycast({0, 10, 0}, down, 100, ~(1 << 5)));
}

// The body is synced by the first ray, and gravity is switched on only after that, so an update
// that took the synced record as finished would leave the box hanging at y = 4. The fall of 3.5 m
// takes about 0.84 s, and 60 steps give 1.2 s.
TEST_F(PhysicsWorldTest, ABodyFieldEditedBetweenQueriesReachesTheStep) {
    ASSERT_TRUE(loadSceneText(std::string(R"({"scene": "T", "objects": [)") + kGround + R"(,
        {"name": "Box", "position": [0, 3, 0], "components": [{"type": "Rigidbody", "Use_Gravity": false},
                                                               {"type": "BoxCollider"}]}]})"));
    steps(5);
    auto& body = get<Rigidbody>("Box");
    body.transform().setPosition({0, 4, 0});
    EXPECT_TRUE(world().raycast({0, 10, 0}, {0, -1, 0}, 100, -1)); // syncs the written body
    body.Use_Gravity = true;
    EXPECT_TRUE(world().raycast({0, 10, 0}, {0, -1, 0}, 100, -1));
    steps(60);
    EXPECT_NEAR(body.transform().position().y, 0.5f, 0.05f); // fell onto the ground
}

// A scale written on the object or any parent reaches the next query, and the next step keeps it.
struct ScaleCase {
    const char* name;
    const char* objects; // a unit box at the origin, over nothing else
    const char* scaled;  // the object whose scale is written
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class QueryScaleTest : public PhysicsFixture, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(QueryScaleTest, AQuerySeesAScaleWrittenOnTheObjectOrAParent) {
    const ScaleCase& c = GetParam();
    ASSERT_TRUE(loadSceneText(std::string(R"({"scene": "T", "objects": [)") + c.objects + "]}"));
    steps(1);
    Transform& scaled = object(c.scaled).transform();
    const Vec3 down(0, -1, 0);
    ASSERT_TRUE(world().raycast({0, 10, 0}, down, 100, -1));
    EXPECT_FALSE(world().raycast({2, 10, 0}, down, 100, -1));
    // The unit box reaches x = 0.5, at scale 5 it reaches 2.5 and covers the ray at 2, and at
    // scale 3 it reaches 1.5, which covers 1.2 but not 2. The last pair of rays thus holds the
    // scale at 3 from both sides.
    scaled.setLocalScale(Vec3(5.0f));
    EXPECT_TRUE(world().raycast({2, 10, 0}, down, 100, -1));
    scaled.setLocalScale(Vec3(1.0f)); // again after a query's sync
    EXPECT_FALSE(world().raycast({2, 10, 0}, down, 100, -1));
    scaled.setLocalScale(Vec3(3.0f));
    steps(1);
    EXPECT_TRUE(world().raycast({1.2f, 10, 0}, down, 100, -1));
    steps(1); // nothing written since: the scale stays
    EXPECT_TRUE(world().raycast({1.2f, 10, 0}, down, 100, -1));
    EXPECT_FALSE(world().raycast({2, 10, 0}, down, 100, -1));
}

// In three of the five cases the scaled object is a parent of the collider's, so the collider's
// own local scale is not written at all.
INSTANTIATE_TEST_SUITE_P(
    EachPlace, QueryScaleTest,
    ::testing::Values(
        ScaleCase{"StaticCollider", R"({"name": "Wall", "components": [{"type": "BoxCollider"}]})", "Wall"},
        ScaleCase{"StaticUnderAParent", R"({"name": "Group", "children": [
                      {"name": "Wall", "components": [{"type": "BoxCollider"}]}]})", "Group"},
        ScaleCase{"Body", R"({"name": "Crate", "components": [{"type": "Rigidbody", "Is_Kinematic": true},
                      {"type": "BoxCollider"}]})", "Crate"},
        ScaleCase{"ChildOfABody", R"({"name": "Hull", "components": [{"type": "Rigidbody", "Is_Kinematic": true}],
                      "children": [{"name": "Arm", "components": [{"type": "BoxCollider"}]}]})", "Hull"},
        ScaleCase{"TriggerOfABody", R"({"name": "Hull", "components": [{"type": "Rigidbody", "Is_Kinematic": true}],
                      "children": [{"name": "Zone", "components": [{"type": "BoxCollider", "Is_Trigger": true}]}]})",
                  "Hull"}),
    [](const auto& info) { return std::string(info.param.name); });

// A scale written while its body is out of the world (taken out by something else in the same frame)
// is taken when the body is built again, and the body is not built again at every step after: it
// comes to rest and sleeps.
TEST_F(PhysicsWorldTest, AScaleWrittenWhileItsBodyIsOutOfTheWorldIsKeptAndTheBodySleeps) {
    // Both rounds load the scene afresh and differ only in what takes the body out in the frame of
    // the scale write. Layers 3 and 4 hold no object here, so the change to the matrix alters no
    // contact of the crate.
    for (const bool siblingGoes : {true, false}) {
        SCOPED_TRACE(siblingGoes ? "a sibling collider goes" : "the layer matrix changes");
        ASSERT_TRUE(loadSceneText(std::string(R"({"scene": "T", "objects": [)") + kGround + R"(,
            {"name": "Crate", "position": [0, 0.5, 0], "components": [{"type": "Rigidbody"}], "children": [
                {"name": "Left", "position": [-0.6, 0, 0], "components": [{"type": "BoxCollider"}]},
                {"name": "Right", "position": [0.6, 0, 0], "components": [{"type": "BoxCollider"}]}]}]})"));
        auto& crate = get<Rigidbody>("Crate");
        for (int i = 0; i < 300 && !crate.isSleeping(); ++i) steps(1);
        ASSERT_TRUE(crate.isSleeping());
        object("Crate/Left").transform().setLocalScale(Vec3(0.8f));
        if (siblingGoes) scene().removeImmediate(get<BoxCollider>("Crate/Right"));
        else world().ignoreLayerCollision(3, 4);
        steps(1);
        Vec3 lo, hi;
        ASSERT_TRUE(get<BoxCollider>("Crate/Left").bounds(lo, hi));
        // Measured along z because the boxes stand side by side along x: if the crate tips about z
        // once Right is gone, the extents in x and y change but this one does not.
        EXPECT_NEAR(hi.z - lo.z, 0.8f, 0.02f);
        // A body built again at each step would not come to rest, so reaching sleep within 300
        // steps is the proof. The size is read once more afterwards to show that the scale was not
        // lost on the way.
        for (int i = 0; i < 300 && !crate.isSleeping(); ++i) steps(1);
        EXPECT_TRUE(crate.isSleeping());
        ASSERT_TRUE(get<BoxCollider>("Crate/Left").bounds(lo, hi));
        EXPECT_NEAR(hi.z - lo.z, 0.8f, 0.02f);
    }
}

// Made kinematic in the same frame as its pose is written, a body reads as kinematic at once (its
// record is brought up to date whole), stays where it is put, and falls again once it is dynamic.
TEST_F(PhysicsWorldTest, ABodyMadeKinematicAndMovedReadsAsKinematicAtOnce) {
    ASSERT_TRUE(loadSceneText(std::string(R"({"scene": "T", "objects": [)") + kGround + R"(,
        {"name": "Box", "position": [0, 8, 0], "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]}]})"));
    auto& body = get<Rigidbody>("Box");
    steps(10);
    // After 0.2 s of fall the speed is near 2 m/s, so the zero read below can only come from the
    // switch to kinematic.
    ASSERT_LT(body.velocity().y, -1.0f);
    body.Is_Kinematic = true;
    body.transform().setPosition({3, 4, 0});
    // Read with neither a step nor a query in between: the getter itself has to see the edited
    // field and the written pose.
    EXPECT_EQ(body.velocity(), Vec3(0.0f));
    body.addForce({0, 1000, 0}, ForceMode::VelocityChange); // refused: kinematic
    RaycastHit hit;
    ASSERT_TRUE(world().raycast({3, 10, 0}, {0, -1, 0}, 100, -1, hit));
    EXPECT_EQ(hit.gameObject, &object("Box"));
    steps(30);
    // Compared exactly: a kinematic body must not drift at all in 30 steps, and had the push of
    // 1000 m/s been taken it would be far away.
    EXPECT_EQ(body.transform().position(), Vec3(3, 4, 0));
    body.Is_Kinematic = false;
    // In 0.6 s it falls about 1.8 m from y = 4, so it is below 3 well before it could reach the
    // ground.
    steps(30);
    EXPECT_LT(body.transform().position().y, 3.0f);
}

} // namespace
