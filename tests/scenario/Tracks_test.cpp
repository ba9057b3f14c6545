// The tracked tanks of the Test Field with their static tracks, driven headless: the loop runs by
// the distance the tank drives, a shot breaks a side into a chain that is gone 21 seconds later, and
// the engine rises in pitch as the tank drives off.

#include "support/HeadlessFixture.h"

#include "damage/Damage_Control_CS.h"
#include "mobility/Static_Track_CS.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

#include <cmath>
#include <string>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

constexpr double kDt = 0.02;

class Tracks : public testing_support::HeadlessFixture {
protected:
    void openTestField() {
        ASSERT_TRUE(engine.loadSceneNow("Test Field"));
        frames(1, kDt);
    }
    GameObject& obj(const std::string& path) {
        GameObject* o = scene().find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    Static_Track_CS& track(const std::string& tank) {
        return *obj(tank + "/MainBody/Static_Track").getComponent<Static_Track_CS>();
    }
    int pieces(const std::string& prefix) {
        int n = 0;
        scene().forEachObject([&](GameObject& o) { n += o.name().rfind(prefix, 0) == 0 ? 1 : 0; });
        return n;
    }
};

TEST_F(Tracks, TheLoopRunsByTheDistanceDriven) {
    openTestField();
    step(1.0, kDt); // settle on the springs
    Static_Track_CS& t = track("Tank_1");
    ASSERT_TRUE(t.enabled());
    GameObject& body = obj("Tank_1/MainBody");
    const float pitchAtRest = obj("Tank_1/MainBody/Engine_Sound").getComponent<AudioSource>()->Pitch;
    // At full throttle the wheels slip while the tank gathers speed; the loop follows the wheels, so it
    // is measured once the tank runs.
    script("0 key_down w");
    step(3.0, kDt);
    const Vec3 start = body.transform().position();
    float travelL = 0, travelR = 0, driven = 0;
    for (int i = 0; i < 1000 && driven < 10.0f; ++i) {
        frames(1, kDt);
        travelL += t.Delta_Ang_L / t.angleRateForTests(true) * t.Length;
        travelR += t.Delta_Ang_R / t.angleRateForTests(false) * t.Length;
        const Vec3 p = body.transform().position();
        driven = std::hypot(p.x - start.x, p.z - start.z);
    }
    script("0 key_up w");
    EXPECT_GE(driven, 10.0f);
    EXPECT_NEAR(travelL, driven, t.Length) << "the left loop keeps pace with the ground, within a piece";
    EXPECT_NEAR(travelR, driven, t.Length);
    // Every piece sits between its rest pose and its rear neighbour's by the rate: a bottom piece
    // between wheels has moved back along the hull.
    const auto& piece = *obj("Tank_1/MainBody/Static_Track/TrackBelt_L_37").getComponent<Static_Track_CS>();
    const auto& rear = *obj("Tank_1/MainBody/Static_Track/TrackBelt_L_36").getComponent<Static_Track_CS>();
    const Vec3 expected = lerp(piece.restPosition(), rear.restPosition(), t.Rate_L);
    const Vec3 at = obj("Tank_1/MainBody/Static_Track/TrackBelt_L_37").transform().localPosition();
    EXPECT_NEAR(at.z, expected.z, 1e-3f);
    EXPECT_NEAR(at.x, expected.x, 1e-3f);
    EXPECT_GT(obj("Tank_1/MainBody/Engine_Sound").getComponent<AudioSource>()->Pitch, pitchAtRest + 0.5f)
        << "the engine rises with the speed";
}

TEST_F(Tracks, AShotTrackFallsOffAsAChainThatIsGone21SecondsLater) {
    openTestField();
    step(1.0, kDt);
    const int perSide = track("Tank_1").piecesCountForTests();
    const int allLeft = pieces("TrackBelt_L_"), allRight = pieces("TrackBelt_R_");
    ASSERT_GT(perSide, 20);
    // A shell's ray from the left side at the height of the belt strikes the track collider.
    GameObject& body = obj("Tank_1/MainBody");
    PhysicsWorld* world = physicsWorldOf(body);
    ASSERT_NE(world, nullptr);
    RaycastHit hit;
    const Vec3 from = body.transform().transformPoint(Vec3(-6, -0.5f, 0));
    ASSERT_TRUE(world->raycast(from, body.transform().right(), 10, layers::SightMask, hit));
    EXPECT_EQ(hit.gameObject->name(), "Track_Collider_L");
    auto* damage = hit.gameObject->getComponent<Damage_Control_CS>();
    ASSERT_NE(damage, nullptr);
    EXPECT_TRUE(damage->Breaker(60000.0f));
    frames(1, kDt);
    EXPECT_EQ(scene().find("Tank_1/MainBody/Static_Track/Track_Collider_L"), nullptr);
    GameObject* shot = scene().find("Tank_1/MainBody/Static_Track/TrackBelt_L_37");
    ASSERT_NE(shot, nullptr);
    EXPECT_NE(shot->getComponent<Rigidbody>(), nullptr);
    const float y0 = shot->transform().position().y;
    step(1.2, kDt);
    EXPECT_EQ(scene().find("Tank_1/MainBody/Static_Track/TrackBelt_L_37"), nullptr) << "the chain has left the tank";
    GameObject* loose = scene().find("TrackBelt_L_37");
    ASSERT_NE(loose, nullptr);
    EXPECT_LE(loose->transform().position().y, y0 + 0.05f) << "it lies on the ground or falls";
    EXPECT_EQ(pieces("TrackBelt_R_"), allRight) << "the right side and other tanks keep theirs";
    step(20.0, kDt);
    EXPECT_EQ(pieces("TrackBelt_L_"), allLeft - perSide) << "gone 21 s after the shot";
    EXPECT_TRUE(track("Tank_1").enabled()) << "the right loop still runs";
}

// With its right track shot off, the tank's right wheels lock and rest on their rims, but the left
// track still pivots it about the dead side either way; the locked wheels go round with the hull.
TEST_F(Tracks, ATankWithOneTrackShotOffStillPivotsAboutTheDeadSide) {
    struct Case {
        const char* key;
        float sign;
    };
    for (const Case& c : {Case{"d", 1.0f}, Case{"a", -1.0f}}) {
        openTestField();
        step(1.0, kDt);
        GameObject& body = obj("Tank_1/MainBody");
        PhysicsWorld* world = physicsWorldOf(body);
        ASSERT_NE(world, nullptr);
        RaycastHit hit;
        const Vec3 from = body.transform().transformPoint(Vec3(6, -0.5f, 0));
        ASSERT_TRUE(world->raycast(from, -body.transform().right(), 10, layers::SightMask, hit));
        ASSERT_EQ(hit.gameObject->name(), "Track_Collider_R");
        ASSERT_TRUE(hit.gameObject->getComponent<Damage_Control_CS>()->Breaker(60000.0f));
        step(1.0, kDt);
        const float yaw = body.transform().eulerAngles().y;
        script(std::string("0 key_down ") + c.key + "\n4 key_up " + c.key);
        step(4.0, kDt);
        // Positive is clockwise seen from above.
        const float turned = std::remainder(body.transform().eulerAngles().y - yaw, 360.0f);
        EXPECT_GT(turned * c.sign, 60.0f) << c.key << ": turned " << turned << " degrees";
        RecordProperty(std::string("turned_") + c.key, std::to_string(turned));
    }
}

} // namespace
