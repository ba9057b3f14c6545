// The firing cycle: reload, alternating barrels, the recoil brake's motion, the recoil impulse on the
// body, troubles, and the shell generator's barrel filter and type switch.

#include "support/HeadlessFixture.h"
#include "support/IdleAI.h"

#include "gunnery/Bullet_Control_CS.h"
#include "gunnery/Bullet_Generator_CS.h"
#include "gunnery/Cannon_Fire_CS.h"
#include "gunnery/Recoil_Brake_CS.h"
#include "platform/input/Input.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/TrailRenderer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

// Fixture for the firing cycle. A test calls rig() first, which loads a fresh scene and sends the
// setup messages, then scripts a key with holdKey() and lets shotsDuring() run the frames and
// report the shells. Barrel index, scene position and shell x are the same number, so a list such
// as {0, 1, 0} reads directly as the order in which the barrels fired. gun() and barrel() look
// their objects up on each call, so they follow the scene when a test loads another rig.
class FiringCycle : public testing_support::HeadlessFixture {
protected:
    /// A floating body of 1000 kg with a gun base at its origin and one barrel per given barrel type;
    /// barrel i sits at x = i (its muzzle 2 m ahead), so a shell's x tells its barrel.
    void rig(const std::vector<int>& barrelTypes, float reloadTime, int inputType = 0, int id = 1) {
        std::ostringstream s;
        s << R"({"objects": [{"name": "Body", "components": [{"type": "Rigidbody", "Mass": 1000, "Use_Gravity": false}],
                 "children": [{"name": "Cannon_Base", "components": [{"type": "Cannon_Fire_CS", "Reload_Time": )"
          << reloadTime << R"(}], "children": [)";
        // Barrel and Muzzle each sit 1 m ahead of their parent, so a barrel at rest has local z =
        // 1, which the recoil checks rely on, and the muzzle lies at z = 2.
        for (size_t i = 0; i < barrelTypes.size(); ++i)
            s << (i ? "," : "") << R"({"name": "Barrel_Base_)" << i << R"(", "position": [)" << i
              << R"(, 0, 0], "components": [{"type": "Barrel_Base_CS", "Barrel_Type": )" << barrelTypes[i]
              << R"(}], "children": [{"name": "Barrel", "position": [0, 0, 1], "components": [{"type": "Recoil_Brake_CS"}],
                   "children": [{"name": "Muzzle", "position": [0, 0, 1], "components": [{"type": "Bullet_Generator_CS"}]}]}]})";
        s << "]}]}]}";
        // ASSERT_TRUE returns from the enclosing function on failure, so rig() has to stay void.
        ASSERT_TRUE(loadSceneText(s.str()));
        GameObject& body = *scene().find("Body");
        scene().broadcastMessage(body, "Set_Input_Type", inputType);
        scene().broadcastMessage(body, "Set_Tank_ID", id);
        scene().broadcastMessage(body, "Complete_Turret");
        // Names tank 1 as the current one: the default id of 1 makes this rig the player's current
        // tank, while an id of 2 leaves it in the background.
        scene().broadcastMessage(body, "Receive_Current_ID", 1);
    }
    Cannon_Fire_CS& gun() { return *scene().find("Cannon_Base")->getComponent<Cannon_Fire_CS>(); }
    Transform& barrel(int i) { return scene().find("Body/Cannon_Base/Barrel_Base_" + std::to_string(i) + "/Barrel")->transform(); }
    // Both times are on the engine's clock, not relative to the call; a test that has already run
    // frames must add the present time itself.
    void holdKey(const std::string& key, double from, double until) {
        std::ostringstream s;
        s << from << " key_down " << key << "\n" << until << " key_up " << key << "\n";
        ASSERT_TRUE(engine.service<Input>()->loadScriptText(s.str(), "keys.txt"));
    }
    /// Runs frames and returns, per shell that appeared, the barrel it left from.
    std::vector<int> shotsDuring(double seconds, double dt = 1.0 / 60.0) {
        std::vector<int> shots;
        // The half rounds to the nearest frame count: 0.02 s at 1/60 s gives 1.2 + 0.5, cut to one
        // frame.
        const int n = static_cast<int>(seconds / dt + 0.5);
        for (int f = 0; f < n; ++f) {
            engine.frame(dt);
            // Only root objects named Bullet_AP count, so a high-explosive shell goes unreported.
            // Index and generation together form the key, so a new shell that reuses the slot of a
            // removed one still counts as new.
            for (GameObject* o : scene().roots())
                if (o->name() == "Bullet_AP" && seen.insert((uint64_t(o->handle().index) << 32) | o->handle().generation).second)
                    shots.push_back(static_cast<int>(std::lround(o->transform().position().x)));
        }
        return shots;
    }
    // Kept between calls, so a shell still in flight from an earlier shotsDuring() is not reported
    // again.
    std::set<uint64_t> seen;
};

TEST_F(FiringCycle, DoubleBarrelsAlternateAndOnlyTheFiringBarrelRecoils) {
    rig({1, 2}, 1.0f);
    holdKey("x", 0.01, 3.5);
    std::vector<int> shots;
    // Per reload window, how far each barrel moved; a barrel rests where its last run-out ended.
    float travel[4][2] = {};
    // Four windows of 60 frames, one second each, match the 1 s reload, so each window holds one
    // shot. The key is let go at 3.5 s, after the fourth.
    for (int w = 0; w < 4; ++w) {
        // Start values lie outside the barrel's range around z = 1, so the first sample replaces
        // both.
        float lo[2] = {10, 10}, hi[2] = {-10, -10};
        for (int f = 0; f < 60; ++f) {
            auto more = shotsDuring(1.0 / 60.0);
            shots.insert(shots.end(), more.begin(), more.end());
            for (int b = 0; b < 2; ++b) {
                lo[b] = std::min(lo[b], barrel(b).localPosition().z);
                hi[b] = std::max(hi[b], barrel(b).localPosition().z);
            }
        }
        for (int b = 0; b < 2; ++b) travel[w][b] = hi[b] - lo[b];
    }
    EXPECT_EQ(shots, (std::vector<int>{0, 1, 0, 1})) << "barrel type 1 answers shot 1, type 2 shot 2";
    for (int w = 0; w < 4; ++w) {
        const int firing = w % 2, resting = 1 - firing;
        // The limit stays below the full 0.2 m because the position is sampled once a frame and
        // may miss the furthest point.
        EXPECT_GT(travel[w][firing], 0.15f) << "shot " << w << ": the firing barrel runs back 0.2 m";
        // Exact comparison is intended: a barrel that is not moved at all gives hi equal to lo.
        EXPECT_EQ(travel[w][resting], 0.0f) << "shot " << w << ": the other barrel stays";
    }
}

TEST_F(FiringCycle, HeldKeyFiresOnceAReloadAndEveryShotKicksTheBody) {
    rig({0}, 1.0f);
    holdKey("x", 0.01, 2.5);
    const auto shots = shotsDuring(2.6);
    EXPECT_EQ(shots.size(), 3u) << "shots at 0, 1 and 2 s";
    // 5000 N*s backwards on 1000 kg per shot.
    const Vec3 v = scene().find("Body")->getComponent<Rigidbody>()->velocity();
    // Three shots of 5000 N*s on 1000 kg add up to 3 * 5 = 15 m/s along -z.
    EXPECT_NEAR(v.z, -15.0f, 0.05f);
    EXPECT_NEAR(v.x, 0.0f, 1e-3f);
}

TEST_F(FiringCycle, AShotDuringTheRecoilMotionFiresButDoesNotRestartTheBarrel) {
    // Reload 0.3 s against 0.25 + 0.45 s of barrel motion.
    rig({0}, 0.3f);
    holdKey("x", 0.001, 0.45);
    const auto shots = shotsDuring(0.4, 0.02);
    EXPECT_EQ(shots.size(), 2u) << "the second shot still leaves the muzzle";
    // 0.4 s after the first shot the barrel is 0.15 s into its run-out: 1 - 0.2 * cos(0.15 / 0.45 * pi/2)
    // (one frame's step behind); a restarted motion would be only 0.1 s into its run-back.
    const float z = barrel(0).localPosition().z;
    // sin(a + pi/2) is cos(a), the run-out curve given above. With 0.15 s less one 0.02 s frame, a
    // = 0.13 / 0.45 * pi/2, about 0.454, which puts the barrel near z = 0.820.
    EXPECT_NEAR(z, 1.0f - 0.2f * std::sin(0.13f / 0.45f * Recoil_Brake_CS::HALF_PI + Recoil_Brake_CS::HALF_PI), 0.01f);
    // Brings the total to about 0.8 s, past the 0.7 s of one full motion, so the brake is ready
    // again if the second shot did not restart it.
    shotsDuring(0.4, 0.02);
    EXPECT_TRUE(scene().find("Body/Cannon_Base/Barrel_Base_0/Barrel")->getComponent<Recoil_Brake_CS>()->isReadyForTests());
}

TEST_F(FiringCycle, TroubleRefusesASecondTroubleAndBlocksFiringButNotReloading) {
    rig({0}, 0.5f);
    EXPECT_TRUE(gun().Trouble(1.0f));
    EXPECT_FALSE(gun().Trouble(5.0f)) << "a trouble in force refuses another";
    holdKey("x", 0.01, 1.5);
    EXPECT_TRUE(shotsDuring(0.9).empty());
    // This window runs from 0.9 to 1.2 s and spans the end of the 1 s trouble. Had the refused 5 s
    // been taken over, no shot would come; a second shot would need another 0.5 s of reload.
    EXPECT_EQ(shotsDuring(0.3).size(), 1u) << "the gun fires as soon as the trouble ends";
    // Accepted again because the first trouble has run out.
    EXPECT_TRUE(gun().Trouble(1.0f));
}

TEST_F(FiringCycle, PointerInputNeverFiresWithoutTheTurretsOpenFireFlag) {
    // No turret: its flag reads as closed.
    rig({0}, 0.5f, 4);
    holdKey("y", 0.01, 1.0);
    EXPECT_TRUE(shotsDuring(1.0).empty());
}

TEST_F(FiringCycle, BarrelBaseHandsOutItsTypeAndRemovesItself) {
    rig({2}, 1.0f);
    frames(1);
    GameObject& base = *scene().find("Body/Cannon_Base/Barrel_Base_0");
    EXPECT_FALSE(base.getComponent<Barrel_Base_CS>());
    EXPECT_EQ(scene().find("Body/Cannon_Base/Barrel_Base_0/Barrel")->getComponent<Recoil_Brake_CS>()->barrelTypeForTests(), 2);
    // A type-2 generator ignores shot 1 and answers shot 2.
    auto* generator = scene().find("Body/Cannon_Base/Barrel_Base_0/Barrel/Muzzle")->getComponent<Bullet_Generator_CS>();
    // Calls the generator directly, past the gun and its reload, so only the barrel filter decides
    // whether a shell appears.
    generator->Fire_Linkage(1);
    EXPECT_TRUE(shotsDuring(0.02).empty());
    generator->Fire_Linkage(2);
    EXPECT_EQ(shotsDuring(0.02).size(), 1u);
}

TEST_F(FiringCycle, TurretBreakRemovesTheGunForGood) {
    rig({0}, 0.2f);
    // Sent before the key goes down, so any shell would have to come from a gun that outlived the
    // break.
    scene().broadcastMessage(*scene().find("Body"), "TurretBroken_Linkage");
    holdKey("x", 0.01, 1.0);
    EXPECT_TRUE(shotsDuring(1.0).empty());
    EXPECT_FALSE(scene().find("Body/Cannon_Base")->getComponent<Cannon_Fire_CS>());
    EXPECT_FALSE(scene().find("Body/Cannon_Base/Barrel_Base_0/Barrel")->getComponent<Recoil_Brake_CS>());
}

TEST_F(FiringCycle, WithoutDirectFireTheAiMayAimWheneverItDetectsAndLosesThatWithTheTurret) {
    struct Case { bool detect; bool canAim; };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        rig({0}, 1.0f, 10);
        AI_CS* ai = &testing_support::idleAI(*scene().find("Body"));
        ai->Direct_Fire = false;
        ai->Detect_Flag = c.detect;
        // Starts at the opposite of the expected value, so the check below passes only if the gun
        // really writes the flag.
        ai->Can_Aim = !c.canAim;
        scene().broadcastMessage(*scene().find("Body"), "Get_AI", static_cast<Component*>(ai));
        // Tank 5 is announced as current while this one has id 1; a player's gun would not be
        // current here.
        scene().broadcastMessage(*scene().find("Body"), "Receive_Current_ID", 5);
        EXPECT_TRUE(gun().isCurrentForTests()) << "an AI gun is always current";
        frames(2);
        EXPECT_EQ(ai->Can_Aim, c.canAim) << "detect " << c.detect;
        scene().broadcastMessage(*scene().find("Body"), "TurretBroken_Linkage");
        EXPECT_FALSE(ai->Can_Aim) << "a broken turret takes the aim away";
        // Without a turret the aim is never aligned, so the AI never fires.
        EXPECT_TRUE(shotsDuring(0.5).empty());
    }
}

// Adds nothing to the fixture; it only groups the shell generator's tests under a suite name of
// their own.
class ShellGenerator : public FiringCycle {};

TEST_F(ShellGenerator, VSwitchesTheTypeOnlyOnTheCurrentPlayerTank) {
    struct Case { int inputType; int id; int typeAfter; };
    // In turn: the player's current tank, an AI tank with the current id, and a player tank whose
    // id 2 is not the current 1.
    const Case cases[] = {{0, 1, 1}, {10, 1, 0}, {0, 2, 0}};
    for (const Case& c : cases) {
        rig({0}, 1.0f, c.inputType, c.id);
        // The clock runs on from one case to the next, so the key times are offset from the
        // present moment.
        holdKey("v", engine.time().unscaledTime + 0.01, engine.time().unscaledTime + 0.05);
        frames(6);
        auto* generator = scene().find("Body/Cannon_Base/Barrel_Base_0/Barrel/Muzzle")->getComponent<Bullet_Generator_CS>();
        EXPECT_EQ(generator->Bullet_Type, c.typeAfter) << "input type " << c.inputType << " id " << c.id;
    }
}

TEST_F(ShellGenerator, ShellsLeaveTheMuzzleWithTheirDesign) {
    rig({0}, 1.0f);
    frames(1);
    GameObject& muzzle = *scene().find("Body/Cannon_Base/Barrel_Base_0/Barrel/Muzzle");
    auto* generator = muzzle.getComponent<Bullet_Generator_CS>();
    generator->Bullet_Mesh = "cylinder";
    generator->Trail_Flag = true;
    // No frame runs between these two shots and the checks, so both shells are seen exactly as
    // they were created, before flight changes position or speed. Bullet_Type is read at each
    // shot, which lets one generator produce both kinds.
    generator->Fire_Linkage(0);
    generator->Bullet_Type = 1;
    generator->Fire_Linkage(0);
    GameObject* ap = scene().find("Bullet_AP");
    GameObject* he = scene().find("Bullet_HE");
    ASSERT_TRUE(ap && he);
    EXPECT_FALSE(ap->parent()) << "shells do not belong to the tank";
    EXPECT_NEAR(ap->transform().position().z, muzzle.transform().position().z + 0.5f, 1e-4f);
    EXPECT_NEAR(ap->getComponent<Rigidbody>()->velocity().z, 250.0f, 1e-3f);
    EXPECT_FLOAT_EQ(ap->getComponent<Rigidbody>()->Mass, 5.0f);
    EXPECT_TRUE(ap->getComponent<TrailRenderer>());
    EXPECT_FALSE(he->getComponent<TrailRenderer>()) << "HE has its own trail flag";
    auto* apBrain = ap->getComponent<Bullet_Control_CS>();
    auto* heBrain = he->getComponent<Bullet_Control_CS>();
    EXPECT_EQ(apBrain->Type, 0);
    EXPECT_EQ(apBrain->Explosion_Radius, 0.0f) << "an AP shell carries no explosion";
    EXPECT_EQ(heBrain->Type, 1);
    EXPECT_EQ(heBrain->Explosion_Force, 60000.0f);
    EXPECT_EQ(heBrain->Explosion_Radius, 20.0f);
}

} // namespace
