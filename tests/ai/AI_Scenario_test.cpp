// Computer-driven tanks from the vehicle templates on open ground, headless with fixed seeds: a patrol
// over its waypoints, a hunter that destroys a parked tank, a hunter that goes on from a wreck to the
// next live enemy and back to its post, two teams that fight to the end, a tank
// that drives into a wall and gets out, a follower behind a leader on a loop, and a target that hides.

#include "support/AIBattle.h"
#include "support/HeadlessFixture.h"

#include "ai/AI_CS.h"
#include "ai/AI_Hand_CS.h"
#include "platform/core/Engine.h"
#include "platform/nav/NavPathFinder.h"

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

constexpr double kDt = 0.02;

class AIScenario : public testing_support::HeadlessFixture {
protected:
    /// Open ground with a game controller and the given objects.
    void arena(const std::vector<std::string>& objects, uint64_t seed = 7) {
        engine.random().setSeed(seed);
        ASSERT_TRUE(loadSceneText(ai_battle::arenaText(objects)));
    }
    AI_CS& ai(const std::string& tank) { return *scene().find(tank + "/MainBody/AI")->getComponent<AI_CS>(); }
    GameObject& body(const std::string& tank) { return *scene().find(tank + "/MainBody"); }
    Vec3 at(const std::string& tank) { return body(tank).transform().position(); }
    static float flat(const Vec3& a, const Vec3& b) { return glm::length(Vec3(a.x - b.x, 0, a.z - b.z)); }
};

TEST_F(AIScenario, APatrolVisitsItsWaypointsInOrderAndKeepsGoing) {
    arena({ai_battle::pack("Pack", {{0, 40}, {40, 40}, {40, 0}, {0, 0}}),
           ai_battle::tank("P", "Light_Tank_AI", {0, 0}, 0, 1, R"("WayPoint_Pack": "Pack", "Patrol_Type": 0)")});
    std::vector<int> visited;
    for (double t = 0; t < 150 && visited.size() < 6; t += kDt) {
        const int before = ai("P").nextWayPoint;
        frames(1, kDt);
        if (ai("P").nextWayPoint != before && before >= 0) {
            EXPECT_LT(glm::distance(ai("P").transform().position(), ai("P").wayPoints[static_cast<size_t>(before)]), 5.5f)
                << "it moves on only from the waypoint it reached";
            visited.push_back(before);
        }
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 0, 1})) << "in order, round and round";
    EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

TEST_F(AIScenario, EveryAIVariantDrivesToItsWaypointAndGuardsIt) {
    for (const char* templ : {"Light_Tank_AI", "Twin_Gun_Tank_AI", "Command_Tank_AI", "Armoured_Car_AI"}) {
        // A waypoint ahead and to the right: the vehicle turns, drives there and stops inside the radius.
        arena({ai_battle::pack("Pack", {{30, 50}}),
               ai_battle::tank("V", templ, {0, 0}, 0, 1, R"("WayPoint_Pack": "Pack")")});
        double arrivedAt = -1;
        for (double t = 0; t < 40 && arrivedAt < 0; t += kDt) {
            frames(1, kDt);
            if (ai("V").isStaying) arrivedAt = t;
        }
        EXPECT_GE(arrivedAt, 0) << templ << " reaches its lone waypoint";
        step(3.0, kDt);
        EXPECT_LT(flat(at("V"), Vec3(30, 0, 50)), 7.0f) << templ << " and stays there";
        EXPECT_EQ(logs.count(LogLevel::Error), 0) << templ;
    }
}

TEST_F(AIScenario, AHunterSeesAParkedTankLocksOnClosesInAndDestroysIt) {
    arena({ai_battle::tank("Player", "Light_Tank", {0, 0}, 0, 0, R"("Tank_ID": 1)"),
           ai_battle::tank("Hunter", "Light_Tank_AI", {0, 220}, 180, 1,
                           R"("Visibility_Radius": 300, "Approach_Distance": 100, "OpenFire_Distance": 105)")});
    double lockedAt = -1, approachedAt = -1, finishedAt = -1;
    float closest = 1e9f;
    for (double t = 0; t < 150 && finishedAt < 0; t += kDt) {
        frames(1, kDt);
        AI_CS& h = ai("Hunter");
        if (lockedAt < 0 && h.Action_Type == 1) lockedAt = t;
        if (approachedAt < 0 && h.Approach_Flag) approachedAt = t;
        closest = std::min(closest, flat(at("Hunter"), at("Player")));
        if (scene().find("Player")->compareTag("Finish")) finishedAt = t;
    }
    ASSERT_GE(lockedAt, 0) << "it sees the parked tank";
    EXPECT_LT(lockedAt, 4.0) << "at the first search after the controller's first assignment";
    ASSERT_GE(approachedAt, 0) << "it closes in to its approach distance";
    EXPECT_GT(closest, 80.0f) << "and stops approaching there";
    EXPECT_LT(closest, 105.0f) << "inside its open-fire distance";
    ASSERT_GE(finishedAt, 0) << "the parked tank is destroyed";
    EXPECT_LT(approachedAt, finishedAt);
    step(1.1, kDt);
    EXPECT_EQ(ai("Hunter").Action_Type, 0) << "a wreck is dropped at the next search";
    RecordProperty("seconds_to_destroy", std::to_string(finishedAt));
}

TEST_F(AIScenario, AfterAKillTheHunterTakesTheNextLiveEnemyAndThenGoesBackToItsPost) {
    // Either side's hunter: a hostile one against the player's side, and one on the player's side (as
    // autoplay drives the player) against hostiles. Two parked tanks in sight, the near one inside
    // the approach distance, so the hunter stands to shoot it and must drive on for the far one.
    for (const int side : {1, 0}) {
        const int enemy = 1 - side;
        arena({ai_battle::tank("Near", "Light_Tank", {0, 90}, 180, enemy),
               ai_battle::tank("Far", "Light_Tank", {70, 230}, 180, enemy),
               ai_battle::tank("Hunter", "Light_Tank_AI", {0, 0}, 0, side,
                               R"("Visibility_Radius": 300, "Approach_Distance": 100, "OpenFire_Distance": 105)")});
        const std::string which = side == 1 ? "hostile hunter" : "hunter of the player's side";
        auto destroyed = [&](const char* name) { return scene().find(name)->compareTag("Finish"); };
        double nearAt = -1;
        for (double t = 0; t < 120 && nearAt < 0; t += kDt) {
            frames(1, kDt);
            if (destroyed("Near")) nearAt = t;
        }
        ASSERT_GE(nearAt, 0) << which << " destroys the near tank";
        ASSERT_FALSE(destroyed("Far")) << which;
        const Vec3 standing = at("Hunter");
        const float farAway = flat(standing, at("Far"));
        double nextAt = -1;
        for (double t = 0; t < 8 && nextAt < 0; t += kDt) {
            frames(1, kDt);
            if (ai("Hunter").targetBody() == &body("Far") && ai("Hunter").Action_Type == 1) nextAt = t;
        }
        ASSERT_GE(nextAt, 0) << which << " locks on to the live tank, not the wreck, within a few seconds";
        step(8.0, kDt);
        EXPECT_LT(flat(at("Hunter"), at("Far")), farAway - 10.0f) << which << " drives on towards it";
        double farAt = -1;
        for (double t = 0; t < 150 && farAt < 0; t += kDt) {
            frames(1, kDt);
            if (destroyed("Far")) farAt = t;
        }
        ASSERT_GE(farAt, 0) << which << " destroys the far tank as well";
        // With no enemy left it drops the wreck and drives back to the post it guards.
        const Vec3 last = at("Hunter");
        step(10.0, kDt);
        EXPECT_EQ(ai("Hunter").Action_Type, 0) << which;
        EXPECT_EQ(ai("Hunter").targetBody(), nullptr) << which;
        EXPECT_LT(flat(at("Hunter"), Vec3(0)), flat(last, Vec3(0)) - 10.0f) << which << " heads back to its post";
    }
}

class TeamBattle : public AIScenario, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(TeamBattle, TwoTeamsOfThreeFightUntilOneSideIsDestroyed) {
    engine.random().setSeed(GetParam());
    ASSERT_TRUE(loadSceneText(ai_battle::teamBattleText()));
    ai_battle::Tally tally(scene());
    const ai_battle::Result r = tally.run(engine, 300.0, kDt);
    std::cout << "team battle seed " << GetParam() << ": " << r.seconds << " s, " << r.shots << " shots, " << r.hits
              << " hits, winner " << (r.winner == 0 ? "blue" : r.winner == 1 ? "red" : r.winner == 2 ? "neither (the last fell together)" : "none")
              << ", stuck "
              << r.stuckSeconds << " s (held " << r.heldSeconds << " s, by allies " << r.heldByAlly << " s, by enemies "
              << r.heldByEnemy << " s, by shells " << r.heldByShell << " s) over " << r.tankMinutes << " tank-minutes\n";
    RecordProperty("seconds", std::to_string(r.seconds));
    RecordProperty("shots", std::to_string(r.shots));
    RecordProperty("hits", std::to_string(r.hits));
    RecordProperty("stuck_seconds_per_tank_minute", std::to_string(r.stuckSeconds / std::max(1e-9, r.tankMinutes)));
    ASSERT_NE(r.winner, -1) << "one side is destroyed within 300 s";
    EXPECT_GT(r.shots, 0);
    EXPECT_GT(r.hits, 0);
    EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TeamBattle, ::testing::Values(1u, 2u, 3u, 4u, 5u));

TEST_F(AIScenario, ATankThatDrivesIntoAWallIsStuckEscapesAndStillReachesItsWaypoint) {
    // The wall is a heavy loose body, so the navigation mesh runs through it and the path leads the
    // tank straight into it; only the hand and the escape get it round.
    arena({ai_battle::pack("Pack", {{0, 60}, {35, 25}}),
           ai_battle::tank("T", "Light_Tank_AI", {0, 0}, 0, 1, R"("WayPoint_Pack": "Pack", "Patrol_Type": 0)"),
           R"({"name": "Wall", "position": [0, 1.5, 30], "components": [{"type": "Rigidbody", "Mass": 60000},
                {"type": "BoxCollider", "Size": [14, 3, 1]}, {"type": "MeshRenderer", "Mesh": "box", "Size": [14, 3, 1]}]})"});
    double heldAt = -1, escapedAt = -1, reachedAt = -1;
    for (double t = 0; t < 150 && reachedAt < 0; t += kDt) {
        const int before = ai("T").nextWayPoint;
        frames(1, kDt);
        AI_CS& a = ai("T");
        if (heldAt < 0 && a.handScript->Is_Working) heldAt = t;
        if (heldAt >= 0 && escapedAt < 0 && (a.obstacleFlag || a.nextWayPoint != before)) escapedAt = t;
        if (escapedAt >= 0 && before == 0 && a.nextWayPoint == 1 &&
            glm::distance(a.transform().position(), a.wayPoints[0]) < a.WayPoint_Radius + 0.5f)
            reachedAt = t;
    }
    ASSERT_GE(heldAt, 0) << "the wall holds the tank";
    ASSERT_GE(escapedAt, 0) << "it tries to get away";
    EXPECT_GT(escapedAt - heldAt, 2.9) << "after Stuck_Count seconds of contact";
    EXPECT_GE(reachedAt, 0) << "and reaches the waypoint behind the wall";
}

TEST_F(AIScenario, AFollowerKeepsUpWithItsLeaderOnALoop) {
    arena({ai_battle::pack("Loop", {{0, 80}, {80, 80}, {80, 0}, {0, 0}}),
           ai_battle::tank("Leader", "Light_Tank_AI", {0, 0}, 0, 0, R"("WayPoint_Pack": "Loop", "Patrol_Type": 0)",
                           R"("MainBody/AI": {"AI_CS": {"Max_Speed_Rate": 0.6}})"),
           ai_battle::tank("Follower", "Light_Tank_AI", {0, -16}, 0, 0, R"("Follow_Target": "Leader")")});
    float farthest = 0, nearest = 1e9f;
    double sum = 0;
    int samples = 0, leaderWayPoints = 0;
    for (double t = 0; t < 90; t += kDt) {
        const int before = ai("Leader").nextWayPoint;
        frames(1, kDt);
        leaderWayPoints += ai("Leader").nextWayPoint != before;
        if (t < 5) continue;
        const float d = flat(at("Leader"), at("Follower"));
        farthest = std::max(farthest, d);
        nearest = std::min(nearest, d);
        sum += d;
        ++samples;
    }
    EXPECT_GE(leaderWayPoints, 4) << "the leader drives the loop";
    EXPECT_LT(farthest, 35.0f) << "the follower keeps up";
    EXPECT_GT(nearest, 8.0f) << "and keeps its distance";
    EXPECT_LT(sum / samples, 26.0);
    RecordProperty("farthest", std::to_string(farthest));
}

TEST_F(AIScenario, ATargetThatHidesIsLostAfterTheCountdownAndThePatrolResumesAtItsWaypoint) {
    // The sentry only watches: it holds its place while it sees a target and never fires. The player
    // stands in its sight beside the end of a wall and then drives in behind it.
    arena({ai_battle::pack("Pack", {{-60, 120}, {60, 120}}),
           ai_battle::tank("Sentry", "Light_Tank_AI", {0, 120}, 180, 1,
                           R"("WayPoint_Pack": "Pack", "Patrol_Type": 0, "Approach_Distance": "inf", "OpenFire_Distance": 0)"),
           ai_battle::tank("Player", "Light_Tank", {45, 50}, -90, 0, R"("Tank_ID": 1, "Input_Type": 0)"),
           R"({"name": "Wall", "position": [0, 3, 60], "components": [{"type": "BoxCollider", "Size": [60, 6, 2]},
                {"type": "MeshRenderer", "Mesh": "box", "Size": [60, 6, 2]}]})"});
    double lockedAt = -1;
    for (double t = 0; t < 10 && lockedAt < 0; t += kDt) {
        frames(1, kDt);
        if (ai("Sentry").Action_Type == 1) lockedAt = t;
    }
    ASSERT_GE(lockedAt, 0) << "the sentry sees the player";
    const int waypoint = ai("Sentry").nextWayPoint;
    Vec3 held(0.0f);
    script("0 key_down w\n3.5 key_up w");
    double lostAt = -1, droppedAt = -1;
    for (double t = 0; t < 40 && droppedAt < 0; t += kDt) {
        frames(1, kDt);
        AI_CS& s = ai("Sentry");
        if (lostAt < 0 && s.Action_Type == 1 && !s.Detect_Flag) {
            lostAt = t;
            EXPECT_EQ(std::ceil(s.Losing_Count), 19.0f) << "19 shows right after the sight is lost";
        }
        if (lostAt >= 0 && s.Action_Type == 0) droppedAt = t;
        // Once it has turned to where it last saw the player, it stays there.
        if (lostAt >= 0 && t > lostAt + 2.0 && droppedAt < 0) held = glm::length(held) == 0.0f ? at("Sentry") : held;
    }
    ASSERT_GE(lostAt, 0) << "the player is out of sight behind the wall";
    ASSERT_GE(droppedAt, 0);
    EXPECT_NEAR(droppedAt - lostAt, 19.0, 1.0) << "after the lost countdown";
    EXPECT_LT(flat(at("Sentry"), held), 1.0f) << "it held its place while it watched";
    EXPECT_EQ(ai("Sentry").nextWayPoint, waypoint) << "the patrol resumes at its current waypoint";
    step(6.0, kDt);
    EXPECT_GT(flat(at("Sentry"), held), 5.0f) << "and drives on";
}

} // namespace
