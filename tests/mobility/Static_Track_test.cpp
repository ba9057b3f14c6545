// Static tracks and the wheels and scrolling tracks that follow a reference wheel: the rate of the
// loop, the pieces' rest poses, a shot track becoming a chain, and what a broken side takes with it.

#include "framework/MainBody_Setting_CS.h"
#include "mobility/MobilityTestSupport.h"

#include "framework/MainBody_Setting_CS.h"
#include "mobility/Static_Track_CS.h"
#include "mobility/Static_Wheel_CS.h"
#include "mobility/Track_Deform_CS.h"
#include "mobility/Track_Scroll_CS.h"
#include "platform/physics/Collider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"

#include <cmath>
#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

// Checks the parts that take their motion from a reference wheel: track loops made of pieces,
// scrolling track textures, and rollers that turn along with either. A further fixture covers a
// belt mesh whose vertices rise with road wheels. The helpers write scenes as JSON text, and the
// fixtures build them and run the first frame. A test then turns or moves a wheel, sets a rate or
// sends a break message, runs frames and reads the poses. The loop's parent turns wheel rotation
// into a rate between 0 and 1, which its pieces use to slide towards their rear neighbours.
std::string wheel(const std::string& name, float x, float y, float z, float radius) {
    return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) + ", " + std::to_string(y) + ", " +
           std::to_string(z) + R"(], "rotation": [0, 0, )" + (y < 0 ? "180" : "0") +
           R"(], "components": [{"type": "MeshRenderer", "Mesh": "cylinder", "Size": [)" +
           std::to_string(2 * radius) + ", 0.3, " + std::to_string(2 * radius) + "]}]}";
}

/// A piece of a four-piece loop per side, in the track's frame (x up, z forward): two on top running
/// back, one going down at the rear, one on the bottom running forward under the road wheel.
std::string piece(char side, int index, const std::string& extra = "") {
    // The frame is turned 90 degrees about z, which takes its +y to the world's -x, so the left
    // side has y = 1.
    const float y = side == 'L' ? 1.0f : -1.0f;
    // In order of index: top front, top rear, bottom rear, bottom front. An angle of 180 makes the
    // top pieces run backwards while the bottom ones run forwards.
    const float xs[] = {0.1f, 0.1f, -0.1f, -0.1f}, zs[] = {0.1f, -0.1f, -0.1f, 0.1f}, angles[] = {180, 180, 0, 0};
    const int i = index - 1;
    const std::string prefix = std::string("../P_") + side + "_";
    // Front is the next index and rear the one before, both wrapping within 1 to 4: piece 1 has 2
    // in front and 4 behind, piece 4 has 1 in front and 3 behind. The collider starts disabled,
    // and the break test checks that it gets enabled.
    return R"({"name": "P_)" + std::string(1, side) + "_" + std::to_string(index) + R"(", "position": [)" +
           std::to_string(xs[i]) + ", " + std::to_string(y) + ", " + std::to_string(zs[i]) + R"(], "rotation": [0, )" +
           std::to_string(angles[i]) + R"(, 270], "components": [
             {"type": "MeshRenderer", "Mesh": "box", "Size": [0.3, 0.05, 0.2]},
             {"type": "BoxCollider", "Size": [0.3, 0.05, 0.2], "enabled": false},
             {"type": "Static_Track_CS", "Front_Transform": ")" + prefix + std::to_string(index % 4 + 1) +
           R"(", "Rear_Transform": ")" + prefix + std::to_string((index + 2) % 4 + 1) + "\"" + extra + "}]}";
}

class StaticTrack : public testing_support::MobilityFixture {
protected:
    /// A body whose track has reference wheels of radius 0.35 m, pieces of 0.2 m, and a road wheel
    /// under the third piece of the left side.
    void rig(const std::string& parentFields = R"(, "Reference_Name_L": "Sprocket_L", "Reference_Parent_Name_L": "Gear",
                                                    "Reference_Name_R": "Sprocket_R", "Reference_Parent_Name_R": "Gear")",
             const std::string& gearExtra = "") {
        std::string pieces;
        for (char side : {'L', 'R'})
            for (int i = 1; i <= 4; ++i) {
                // Piece 3 on the left hangs on the road wheel as Type 1, and its neighbours 2 and
                // 4 bridge to it as Type 2. The right side has neither type, so its rest poses
                // stay put and suit the tests that need fixed numbers.
                const bool anchored = side == 'L' && i == 3;
                const bool between = side == 'L' && (i == 2 || i == 4);
                const std::string extra = anchored ? R"(, "Type": 1, "Anchor_Name": "RoadWheel_L_0", "Anchor_Parent_Name": "Gear")"
                                          : between ? R"(, "Type": 2)" : "";
                pieces += (pieces.empty() ? "" : ",") + piece(side, i, extra);
            }
        // Gear and Track carry the same turn, so x is up in both and a wheel's rise along x can be
        // compared directly with a piece's.
        build(R"({"name": "Tank", "children": [{"name": "MainBody",
                   "components": [{"type": "MainBody_Setting_CS", "Visible_Flag": true}],
                   "children": [
                     {"name": "Gear", "rotation": [0, 0, 90], "children": [)" +
              wheel("Sprocket_L", 0, 1, -1, 0.35f) + "," + wheel("Sprocket_R", 0, -1, -1, 0.35f) + "," +
              wheel("RoadWheel_L_0", -0.4f, 1, -0.1f, 0.3f) + gearExtra + R"(]},
                     {"name": "Track", "rotation": [0, 0, 90],
                      "components": [{"type": "Static_Track_CS", "Type": 9, "Length": 0.2)" + parentFields + R"(}],
                      "children": [)" + pieces + "]}]}]}");
    }
    Static_Track_CS& track() { return get<Static_Track_CS>("Tank/MainBody/Track"); }
    Static_Track_CS& at(const char* name) { return get<Static_Track_CS>((std::string("Tank/MainBody/Track/") + name).c_str()); }
    Transform& gear(const char* name) { return scene().find((std::string("Tank/MainBody/Gear/") + name).c_str())->transform(); }
    // Lowering the y angle counts as a positive Delta_Ang on the track, so positive degrees here
    // advance the loop.
    void turnBack(const char* wheelName, float degrees) {
        Transform& t = gear(wheelName);
        Vec3 a = t.localEulerAngles();
        a.y -= degrees;
        t.setLocalEulerAngles(a);
    }
};

// A wheel of radius 0.35 has a circumference of 2.199 m, and a 0.2 m piece covers 0.0909 of it,
// which is 32.74 degrees.
TEST_F(StaticTrack, RadiusAndPieceLengthGiveTheDegreesPerPiece) {
    rig();
    EXPECT_NEAR(track().angleRateForTests(true), 32.74f, 0.01f);
    EXPECT_NEAR(track().angleRateForTests(false), 32.74f, 0.01f);
    // The scene gives no radius for the track: this one is half the 0.7 m width of the sprocket's
    // mesh.
    EXPECT_FLOAT_EQ(track().Reference_Radius_L, 0.35f);
    // The count is for one side; the rig makes eight pieces in all.
    EXPECT_EQ(track().piecesCountForTests(), 4);
}

// The rate keeps just the fraction of a piece, since moving on by a whole piece makes the loop
// look the same again. 2.5 pieces leave 0.5, and -0.25 becomes 0.75 so that the rate stays from 0
// up to 1.
TEST_F(StaticTrack, RateAdvancesByTheShareOfAPieceAndWraps) {
    struct Case { const char* name; float pieces, rate; };
    const Case cases[] = {
        {"one piece's worth leaves the rate as it was", 1.0f, 0.0f},
        {"half a piece", 0.5f, 0.5f},
        {"two and a half pieces", 2.5f, 0.5f},
        {"a quarter backwards wraps to just under 1", -0.25f, 0.75f},
    };
    for (const Case& c : cases) {
        rig();
        const float perPiece = track().angleRateForTests(true);
        // Even the largest case turns the wheel by about 82 degrees, well under half a turn, so
        // the direction can be told from the angles before and after.
        turnBack("Sprocket_L", c.pieces * perPiece);
        frames(1);
        EXPECT_NEAR(track().Rate_L, c.rate, 1e-3f) << c.name;
        EXPECT_NEAR(track().Delta_Ang_L, c.pieces * perPiece, 1e-2f) << c.name;
        EXPECT_FLOAT_EQ(track().Rate_R, 0.0f) << c.name << ": the other side stands";
    }
}

// The value is 180 for pieces whose y angle lies between the two limits and 0 elsewhere; the
// limits themselves belong to the outside, hence the pairs 90 and 91, 269 and 270.
TEST_F(StaticTrack, InvertValueOnlyStrictlyBetween90And270) {
    struct Case { float angle, invert; };
    const Case cases[] = {{0, 0}, {90, 0}, {91, 180}, {180, 180}, {269, 180}, {270, 0}, {300, 0}};
    for (const Case& c : cases) {
        // The parent names no reference wheels and the piece has no neighbours; the value comes
        // from the piece's own rotation regardless.
        build(R"({"name": "Track", "components": [{"type": "Static_Track_CS", "Type": 9}], "children": [
                   {"name": "P", "position": [0, 1, 0], "rotation": [0, )" + std::to_string(c.angle) +
              R"(, 270], "components": [{"type": "Static_Track_CS"}]}]})");
        EXPECT_FLOAT_EQ(get<Static_Track_CS>("Track/P").invertValueForTests(), c.invert) << c.angle;
    }
}

// The rate is the share of the way from a piece's rest pose to that of the piece behind it. P_R_1
// rests at x 0.1 and P_R_4 at x -0.1, so 0.5 puts the first at x 0, with z staying at 0.1.
TEST_F(StaticTrack, PiecesSlideTowardsTheirRearNeighbourByTheRate) {
    rig();
    const Vec3 own = at("P_R_1").restPosition();
    const Vec3 rear = at("P_R_4").restPosition();
    // The sprocket stands still, so the parent's own update adds nothing and the rate set by hand
    // survives the frame.
    track().Rate_R = 0.5f;
    frames(1);
    const Vec3 p = scene().find("Tank/MainBody/Track/P_R_1")->transform().localPosition();
    EXPECT_NEAR(p.x, (own.x + rear.x) / 2, 1e-4f);
    EXPECT_NEAR(p.z, (own.z + rear.z) / 2, 1e-4f);
    // From 180 to the rear neighbour's 0 degrees halfway is a quarter turn either way round.
    const float a = scene().find("Tank/MainBody/Track/P_R_1")->transform().localEulerAngles().y;
    EXPECT_NEAR(std::abs(deltaAngle(a, 180.0f)), 90.0f, 0.1f);
    const Vec3 left = scene().find("Tank/MainBody/Track/P_L_1")->transform().localPosition();
    EXPECT_NEAR(left.z, 0.1f, 1e-4f) << "the left loop has not moved";
}

// Unseen pieces leave the loop of late updates; when the tank is seen again they must place
// themselves in that very frame, woken by their parent, or by themselves while the parent is off.
TEST_F(StaticTrack, UnseenPiecesPlaceThemselvesInTheFrameTheTankIsSeenAgain) {
    struct Case { const char* name; bool parentOff; };
    // The rig is built anew for both cases, so the parent switched off in the second is a fresh
    // one.
    for (const Case c : {Case{"woken by the parent", false}, Case{"parent switched off", true}}) {
        SCOPED_TRACE(c.name);
        rig();
        auto& main = get<MainBody_Setting_CS>("Tank/MainBody");
        const Vec3 own = at("P_R_1").restPosition();
        const Vec3 rear = at("P_R_4").restPosition();
        main.Visible_Flag = false;
        frames(3);
        // Switched off after the tank has gone out of sight, so that the parent cannot be the one
        // that wakes the pieces later.
        if (c.parentOff) track().setEnabled(false);
        // Changed while unseen: the rate moves on without the pieces, and they have to catch up
        // from it in one go.
        track().Rate_R = 0.5f;
        frames(2);
        const Transform& piece = scene().find("Tank/MainBody/Track/P_R_1")->transform();
        EXPECT_NEAR(piece.localPosition().z, own.z, 1e-6f) << "unseen, it stays";
        main.Visible_Flag = true;
        // A single frame, because a piece that came back one frame late would show the old pose
        // for a moment.
        frames(1);
        EXPECT_NEAR(piece.localPosition().x, (own.x + rear.x) / 2, 1e-4f);
        EXPECT_NEAR(piece.localPosition().z, (own.z + rear.z) / 2, 1e-4f);
    }
}

TEST_F(StaticTrack, AnchoredPieceFollowsItsRoadWheelAndItsNeighboursBridge) {
    rig();
    Transform& roadWheel = gear("RoadWheel_L_0");
    Vec3 p = roadWheel.localPosition();
    // Up in the Gear frame. The piece keeps its distance from the wheel, so its rest x goes from
    // -0.1 to -0.05.
    p.x += 0.05f;
    roadWheel.setLocalPosition(p);
    frames(1);
    EXPECT_NEAR(at("P_L_3").restPosition().x, -0.05f, 1e-4f);
    EXPECT_NEAR(scene().find("Tank/MainBody/Track/P_L_3")->transform().localPosition().x, -0.05f, 1e-4f);
    // The dynamic piece behind it sits between its neighbours' touching ends.
    EXPECT_GT(at("P_L_2").restPosition().x, -0.05f);
    EXPECT_LT(at("P_L_2").restPosition().x, 0.1f);
}

// A piece keeps what it worked out while its inputs stay the same: the references it resolved, and
// the sine and cosine of each rest angle its neighbours read. Each must follow every change.
TEST_F(StaticTrack, PiecesFollowEveryChangeAfterStillFrames) {
    rig();
    frames(3); // everything kept
    Transform& roadWheel = gear("RoadWheel_L_0");
    // Taken before the wheel moves, to prove further down that the bridge really turned; had it
    // kept its angle, stale sines and cosines would go unnoticed.
    const float angleBefore = at("P_L_2").restAngle();
    roadWheel.setLocalPosition(roadWheel.localPosition() + Vec3(0.05f, 0, 0));
    frames(1);
    EXPECT_NEAR(at("P_L_3").restPosition().x, -0.05f, 1e-5f) << "the anchored piece follows its wheel";
    // Each frame the resting pieces move on from their neighbours' poses of the frame before, and the
    // loop settles where a dynamic piece rests between the ends of its neighbours that touch it, at
    // their present angles.
    frames(60);
    // Gives the front end of a piece for a sign of 1 and its rear end for -1, where 0.1 is half
    // the piece length and the angle runs from z towards x. Piece 1 at 180 degrees and z 0.1 has
    // its front end at z 0.
    auto touchingEnd = [](const Static_Track_CS& p, float sign) {
        const float a = p.restAngle() * kDegToRad;
        return p.restPosition() + sign * 0.1f * Vec3(std::sin(a), 0.0f, std::cos(a));
    };
    // Piece 2 has 1 behind it and 3 in front, so the ends that touch it are the front of 1 and the
    // rear of 3.
    const Vec3 mid = (touchingEnd(at("P_L_1"), 1.0f) + touchingEnd(at("P_L_3"), -1.0f)) * 0.5f;
    const Vec3 rest = at("P_L_2").restPosition();
    EXPECT_GT(std::abs(deltaAngle(at("P_L_2").restAngle(), angleBefore)), 1.0f) << "the bridge turned";
    EXPECT_NEAR(rest.x, mid.x, 1e-5f);
    EXPECT_NEAR(rest.z, mid.z, 1e-5f);

    // The anchor set anew: the piece follows the new wheel from its next frame on.
    GameObject* sprocket = scene().find("Tank/MainBody/Gear/Sprocket_L");
    // The baseline is not measured again for a new anchor: the piece still counts from the height
    // at which the road wheel started, -0.4. It therefore jumps to the new wheel's height instead
    // of keeping its place.
    at("P_L_3").Anchor_Transform.reset(sprocket);
    Transform& s = sprocket->transform();
    s.setLocalPosition(s.localPosition() + Vec3(0.02f, 0, 0));
    frames(1);
    EXPECT_NEAR(at("P_L_3").restPosition().x, 0.32f, 1e-5f)
        << "-0.1 + 0.42: the sprocket's x against the road wheel's start";

    // A piece whose rear neighbour is gone rests where it is, however far the loop has run.
    Transform& first = scene().find("Tank/MainBody/Track/P_R_1")->transform();
    // P_R_1 rests at x 0.1 and would be at 0 halfway to P_R_4, which is why a shift of more than
    // 0.05 is enough proof that it slid.
    const Vec3 own = at("P_R_1").restPosition();
    track().Rate_R = 0.5f;
    frames(1);
    EXPECT_GT(std::abs(first.localPosition().x - own.x), 0.05f) << "halfway to the rear piece";
    // Removes the neighbour's track component. The rate stays at 0.5, so the return to the rest
    // pose can come from nothing but the missing neighbour.
    scene().remove(at("P_R_4"));
    frames(2);
    EXPECT_NEAR(first.localPosition().x, own.x, 1e-6f);
    EXPECT_NEAR(first.localPosition().z, own.z, 1e-6f);

    // Hidden, no piece moves; seen again, they go on.
    get<MainBody_Setting_CS>("Tank/MainBody").Visible_Flag = false;
    Transform& second = scene().find("Tank/MainBody/Track/P_R_2")->transform();
    const Vec3 hidden = second.localPosition();
    // A rate other than the 0.5 in force when the pieces were hidden, or the pose would be the
    // same once seen again. P_R_2 stands at z 0 for 0.5 and must go to z -0.05 for 0.25.
    track().Rate_R = 0.25f;
    frames(1);
    EXPECT_EQ(second.localPosition(), hidden);
    get<MainBody_Setting_CS>("Tank/MainBody").Visible_Flag = true;
    frames(1);
    EXPECT_NE(second.localPosition(), hidden);
}

// With no names and no direct references the parent logs an error and disables itself. A roller
// that relies on it then warns and removes its own component, leaving its object in the scene.
TEST_F(StaticTrack, MissingReferenceWheelsDisableTheParentAndTellTheWheels) {
    rig("", R"(, {"name": "Roller_L", "position": [0.3, 1, 0], "components": [
                   {"type": "MeshRenderer", "Mesh": "cylinder", "Size": [0.2, 0.1, 0.2]}, {"type": "Static_Wheel_CS"}]})");
    EXPECT_TRUE(logs.contains(LogLevel::Error, "'Reference Wheels' for Static_Track cannot be found. Tank"));
    EXPECT_FALSE(track().enabled());
    EXPECT_TRUE(logs.contains(LogLevel::Warning, "Static_Wheel can not find the reference wheel in the Static_Tracks."));
    frames(1);
    EXPECT_EQ(scene().find("Tank/MainBody/Gear/Roller_L")->getComponent<Static_Wheel_CS>(), nullptr);
}

// The references are given as paths here instead of by name. The roller's rate is the ratio of the
// radii, 0.35 / 0.1 = 3.5, so 10 degrees of the sprocket become 35 degrees of the roller.
TEST_F(StaticTrack, StaticWheelTurnsWithTheTrackByTheRatioOfTheRadii) {
    rig(R"(, "Reference_L": "../Gear/Sprocket_L", "Reference_R": "../Gear/Sprocket_R")",
        R"(, {"name": "Roller_L", "position": [0.3, 1, 0], "components": [
               {"type": "MeshRenderer", "Mesh": "cylinder", "Size": [0.2, 0.1, 0.2]}, {"type": "Static_Wheel_CS"}]})");
    auto& roller = get<Static_Wheel_CS>("Tank/MainBody/Gear/Roller_L");
    // Tells the two sources of motion apart: this roller found a track made of pieces, not a
    // scrolling one.
    EXPECT_TRUE(roller.withStaticTrackForTests());
    EXPECT_NEAR(roller.rateForTests(), 3.5f, 1e-4f);
    turnBack("Sprocket_L", 10.0f);
    frames(2); // the roller may update before the track in the first frame
    EXPECT_NEAR(deltaAngle(gear("Roller_L").localEulerAngles().y, 0.0f), 35.0f, 0.05f);
}

// The message still reaches a disabled piece, so the piece itself has to ignore it; otherwise a
// side could be broken a second time.
TEST_F(StaticTrack, StartBreakingOnADisabledPieceDoesNothing) {
    rig();
    at("P_L_1").setEnabled(false);
    // Serves as a marker. A break sets rates back to 0, and no frame runs before the check, so an
    // unchanged 0.5 shows that the handler did nothing.
    track().Rate_L = 0.5f;
    scene().sendMessage(*scene().find("Tank/MainBody/Track/P_L_1"), "Start_Breaking");
    EXPECT_FLOAT_EQ(track().Rate_L, 0.5f);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(scene().find(("Tank/MainBody/Track/P_L_" + std::to_string(i)).c_str())->getComponent<Rigidbody>(), nullptr);
}

// One shot piece takes its whole side along, all within the sendMessage call: the pieces get
// bodies, their colliders are enabled and their track scripts disabled before any frame runs. The
// other side keeps its scripts and gets no bodies.
TEST_F(StaticTrack, ABrokenSideFallsAsAChainOpenAtTheShotPieceAndIsGone21SecondsLater) {
    rig();
    track().Rate_R = 0.5f;
    scene().sendMessage(*scene().find("Tank/MainBody/Track/P_L_1"), "Start_Breaking");
    // The break on the left stops the right side's rate too.
    EXPECT_FLOAT_EQ(track().Rate_R, 0.0f);
    for (int i = 1; i <= 4; ++i) {
        GameObject* p = scene().find(("Tank/MainBody/Track/P_L_" + std::to_string(i)).c_str());
        ASSERT_NE(p->getComponent<Rigidbody>(), nullptr) << i;
        EXPECT_TRUE(p->getComponent<BoxCollider>()->enabled()) << i;
        EXPECT_FALSE(p->getComponent<Static_Track_CS>()->enabled()) << i;
        // The loop opens at the shot piece: it is joined from behind, never to the piece in front.
        HingeJoint* hinge = p->getComponent<HingeJoint>();
        if (i == 1) {
            EXPECT_EQ(hinge, nullptr);
            continue;
        }
        // The remaining pieces hinge to the one in front: 2 to 3, 3 to 4 and 4 to 1. The anchor at
        // z 0.1 is the front end of a 0.2 m piece.
        ASSERT_NE(hinge, nullptr) << i;
        const std::string front = "P_L_" + std::to_string(i % 4 + 1);
        EXPECT_EQ(hinge->Connected_Body->gameObject().name(), front);
        EXPECT_FLOAT_EQ(hinge->Anchor.z, 0.1f);
    }
    for (int i = 1; i <= 4; ++i) {
        GameObject* p = scene().find(("Tank/MainBody/Track/P_R_" + std::to_string(i)).c_str());
        EXPECT_EQ(p->getComponent<Rigidbody>(), nullptr);
        EXPECT_TRUE(p->getComponent<Static_Track_CS>()->enabled());
    }
    // After detaching, a piece is found by its bare name at the root, and the old path under Track
    // no longer leads to it.
    step(1.1);
    EXPECT_EQ(scene().find("Tank/MainBody/Track/P_L_2"), nullptr) << "detached after a second";
    EXPECT_NE(scene().find("P_L_2"), nullptr);
    // Brings the time to 20.6 s, just short of the removal; the next step takes it to 21.2 s.
    step(19.5);
    EXPECT_NE(scene().find("P_L_2"), nullptr);
    step(0.6);
    EXPECT_EQ(scene().find("P_L_2"), nullptr) << "removed 21 s after the break";
    EXPECT_NE(scene().find("Tank/MainBody/Track/P_R_2"), nullptr);
}

// The rollers have no setting that names a track, so they have to find one for their side
// themselves. Leaving out a track, or moving the left sprocket sideways with referenceY, changes
// what they can find.
class ScrollTrack : public testing_support::MobilityFixture {
protected:
    /// Scrolling tracks on the sides named, and static rollers on both sides.
    void rig(bool left, bool right, float referenceY = 1.0f) {
        std::string tracks;
        // Appends a track with a leading comma, as the text always follows the Gear object in the
        // list of children.
        auto scroll = [&](const char* name, const char* reference) {
            tracks += R"(, {"name": ")" + std::string(name) + R"(", "components": [
                {"type": "MeshRenderer", "Mesh": "box", "Size": [0.4, 0.05, 4]},
                {"type": "Track_Scroll_CS", "Reference_Wheel": ")" + reference + R"("}]})";
        };
        if (left) scroll("Track_L", "../Gear/Sprocket_L");
        if (right) scroll("Track_R", "../Gear/Sprocket_R");
        build(R"({"name": "Tank", "children": [{"name": "MainBody",
                   "components": [{"type": "MainBody_Setting_CS", "Visible_Flag": true}],
                   "children": [{"name": "Gear", "rotation": [0, 0, 90], "children": [)" +
              wheel("Sprocket_L", 0, referenceY, -1, 0.35f) + "," + wheel("Sprocket_R", 0, -1, -1, 0.35f) + R"(,
                     {"name": "Roller_L", "position": [0.3, 1, 0], "components": [
                       {"type": "MeshRenderer", "Mesh": "cylinder", "Size": [0.2, 0.1, 0.2]}, {"type": "Static_Wheel_CS"}]},
                     {"name": "Roller_R", "position": [0.3, -1, 0], "rotation": [0, 0, 180], "components": [
                       {"type": "MeshRenderer", "Mesh": "cylinder", "Size": [0.2, 0.1, 0.2]}, {"type": "Static_Wheel_CS"}]}]})" +
              tracks + "]}]}");
    }
    // Null stands for a missing object as well as a missing component, so a test that expects null
    // does not tell the two apart.
    Static_Wheel_CS* roller(const char* name) {
        GameObject* o = scene().find((std::string("Tank/MainBody/Gear/") + name).c_str());
        return o ? o->getComponent<Static_Wheel_CS>() : nullptr;
    }
};

// The side of a scrolling track comes from the y of its reference wheel, not from the track's
// name: with the wheel at 0, Track_L drives neither roller.
TEST_F(ScrollTrack, AStaticWheelFollowsOnlyAScrollTrackOfItsOwnSide) {
    struct Case { const char* name; float referenceY; bool left, right; };
    const Case cases[] = {
        {"a left reference drives the left roller only", 1.0f, true, false},
        {"a reference at y 0 is on neither side", 0.0f, false, false},
    };
    for (const Case& c : cases) {
        rig(true, false, c.referenceY);
        EXPECT_EQ(roller("Roller_L")->hasScrollTrackForTests(), c.left) << c.name;
        EXPECT_EQ(roller("Roller_R")->hasScrollTrackForTests(), c.right) << c.name;
    }
    rig(true, false);
    // The same ratio as with a track made of pieces: 0.35 / 0.1.
    EXPECT_NEAR(roller("Roller_L")->rateForTests(), 3.5f, 1e-4f);
}

// Ten degrees shift the texture by 0.005, or 0.0005 per degree at the scroll rate the component
// starts with, as the scene sets none.
TEST_F(ScrollTrack, TextureScrollsWithTheReferenceWheel) {
    rig(true, true);
    Transform& s = scene().find("Tank/MainBody/Gear/Sprocket_L")->transform();
    s.setLocalEulerAngles(Vec3(0, -10, 0));
    frames(1);
    auto& scroll = get<Track_Scroll_CS>("Tank/MainBody/Track_L");
    EXPECT_NEAR(scroll.offsetForTests(), 0.005f, 1e-5f);
    // The offset must reach the material's x as well as the component's own counter.
    EXPECT_NEAR(get<MeshRenderer>("Tank/MainBody/Track_L").material().textureOffset("_MainTex").x, 0.005f, 1e-5f);
}

// The argument 1 means the right side. Here the whole track object goes, so its path finds nothing
// afterwards.
TEST_F(ScrollTrack, ABrokenRightSideRemovesOnlyTheRightTrackAndWheels) {
    rig(true, true);
    scene().broadcastMessage(*scene().find("Tank"), "TrackBroken_Linkage", MessageArg(1));
    frames(1);
    EXPECT_EQ(scene().find("Tank/MainBody/Track_R"), nullptr);
    EXPECT_NE(scene().find("Tank/MainBody/Track_L"), nullptr);
    EXPECT_EQ(roller("Roller_R"), nullptr);
    EXPECT_NE(roller("Roller_L"), nullptr);
}

// The component alone is removed: the object must still be there for the last check, which looks
// the component up on it.
TEST_F(ScrollTrack, WithoutAReferenceWheelTheScrollTrackRemovesItself) {
    build(R"({"name": "Track", "components": [{"type": "MeshRenderer", "Mesh": "box"}, {"type": "Track_Scroll_CS"}]})");
    EXPECT_TRUE(logs.contains(LogLevel::Warning, "Reference Wheel is not assigned in Track"));
    frames(1);
    EXPECT_EQ(scene().find("Track")->getComponent<Track_Scroll_CS>(), nullptr);
}

} // namespace

namespace {

class TrackDeform : public testing_support::MobilityFixture {};

// Vertex 2 is in both lists and gets the sum of both rises, 0.1 + 0.05 = 0.15; vertex 4 is in none
// and stays. The wheels rise along x in their turned frame, the belt's vertices along y in its
// own.
TEST_F(TrackDeform, ListedVerticesRiseWithTheirRoadWheelsFromTheUndeformedMesh) {
    build(R"({"name": "Body", "components": [{"type": "MainBody_Setting_CS", "Visible_Flag": true}], "children": [
               {"name": "Gear", "rotation": [0, 0, 90], "children": [
                 {"name": "W0", "position": [-0.5, 1, 0]}, {"name": "W1", "position": [-0.5, 1, 1]}]},
               {"name": "Belt", "components": [
                 {"type": "MeshRenderer", "Mesh": "model", "Model": "models/track_link.gltf"},
                 {"type": "Track_Deform_CS", "Anchor_Num": 2, "Anchor_Array": ["../Gear/W0", "../Gear/W1"],
                  "Initial_Pos_Array": [-0.5, -0.5], "Movable_Vertices_List": ["0 1 2", "2 3"], "Is_Prepared": true}]}]})");
    auto& mesh = get<MeshRenderer>("Body/Belt");
    ASSERT_NE(mesh.modelVertices(), nullptr);
    auto& deform = get<Track_Deform_CS>("Body/Belt");
    // The scene marks the component as prepared but lists no starting vertices, so the test fills
    // them in from the mesh before any wheel moves.
    for (const MeshVertex& v : *mesh.modelVertices()) deform.Initial_Vertices.push_back(v.position);
    // A copy of its own, so that the expected values do not depend on what the component does with
    // its list.
    const std::vector<Vec3> initial = deform.Initial_Vertices;
    auto raise = [&](const char* wheel, float dx) {
        Transform& t = scene().find((std::string("Body/Gear/") + wheel).c_str())->transform();
        t.setLocalPosition(t.localPosition() + Vec3(dx, 0, 0));
    };
    raise("W0", 0.1f);
    raise("W1", 0.05f);
    // If the rises added up from frame to frame, vertex 0 would stand 0.2 higher in the second
    // round instead of 0.1.
    for (int round = 0; round < 2; ++round) { // from the undeformed mesh each frame, never accumulating
        frames(1);
        const auto& v = *mesh.modelVertices();
        EXPECT_NEAR(v[0].position.y, initial[0].y + 0.1f, 1e-5f);
        EXPECT_NEAR(v[2].position.y, initial[2].y + 0.15f, 1e-5f) << "listed under both wheels";
        EXPECT_NEAR(v[3].position.y, initial[3].y + 0.05f, 1e-5f);
        EXPECT_FLOAT_EQ(v[4].position.y, initial[4].y);
        EXPECT_FLOAT_EQ(v[0].position.x, initial[0].x);
    }
}

// One empty entry is enough, even though the first anchor is given: the error names the object,
// and the component removes itself.
TEST_F(TrackDeform, AMissingAnchorRemovesTheDeformer) {
    build(R"({"name": "Belt", "components": [{"type": "MeshRenderer", "Mesh": "box"},
               {"type": "Track_Deform_CS", "Anchor_Array": [".", null]}]})");
    EXPECT_TRUE(logs.contains(LogLevel::Error, "Anchor Wheel is not assigned in Belt"));
    frames(1);
    EXPECT_EQ(scene().find("Belt")->getComponent<Track_Deform_CS>(), nullptr);
}

} // namespace
