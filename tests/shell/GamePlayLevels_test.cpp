// The content check of the battle scene's level set-ups, as the level tool writes them: every level
// starts with its player start, its hostile tanks are AI tanks that make its objective, and every
// start and waypoint can be reached over the navigation mesh baked from the level's own ground.

#include "ai/AI_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "platform/core/Engine.h"
#include "platform/nav/NavMeshSystem.h"
#include "platform/store/KeyValueStore.h"
#include "shell/GameManager.h"
#include "support/HeadlessFixture.h"

#include <string>
#include <vector>

namespace {

using platform::GameObject;
using Morvane::Drokka::Tank_ID_Control_CS;

class GamePlayLevels : public testing_support::HeadlessFixture {
protected:
    void open(int level, int endless) {
        engine.store().setInt("level", level);
        engine.store().setInt("endless", endless);
        ASSERT_TRUE(engine.loadSceneNow("Game Play"));
        frames(1); // the mission manager activates the set-up and bakes its ground
    }
    /// The hostile tanks placed in a set-up (they leave it for the scene's top level when they wake).
    std::vector<Tank_ID_Control_CS*> hostiles() {
        std::vector<Tank_ID_Control_CS*> all, out;
        scene().findObjectsOfType(all, true);
        for (Tank_ID_Control_CS* t : all)
            if (t->Relationship == 1 && t->gameObject().activeInHierarchy()) out.push_back(t);
        return out;
    }
    /// Every point can be reached from the start over the navigation mesh.
    void expectReachable(const platform::Vec3& from, const std::vector<GameObject*>& points, const std::string& what) {
        auto* nav = scene().system<platform::NavMeshSystem>();
        ASSERT_TRUE(nav && nav->baked()) << what;
        for (GameObject* p : points) {
            std::vector<platform::Vec3> corners;
            EXPECT_EQ(nav->findPath(from, p->transform().position(), {2, 4, 2}, corners), platform::NavPathStatus::Complete)
                << what << ": " << p->path();
        }
    }
};

TEST_F(GamePlayLevels, EveryLevelStartsAtItsStartAndItsHostilesMakeItsObjective) {
    for (int level = 1; level <= 10; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        open(level, 0);
        GameObject* setup = scene().find("Levels/Level_" + std::to_string(level));
        ASSERT_NE(setup, nullptr);
        ASSERT_FALSE(setup->children().empty());
        EXPECT_EQ(setup->children().front()->name(), "Start");
        const auto tanks = hostiles();
        if (tanks.empty()) continue; // a level still waiting for its description
        const std::string objective = GameManager::objectiveOf(level);
        EXPECT_EQ("Kill " + std::to_string(tanks.size()) + " tank.", objective);
        std::vector<GameObject*> points;
        for (Tank_ID_Control_CS* t : tanks) {
            EXPECT_NE(t->gameObject().getComponentInChildren<Morvane::Drokka::AI_CS>(), nullptr) << t->gameObject().path();
            if (GameObject* pack = t->WayPoint_Pack.get())
                for (GameObject* w : pack->children()) points.push_back(w);
        }
        if (GameObject* route = scene().find("Levels/Level_" + std::to_string(level) + "/Player_Route"))
            for (GameObject* w : route->children()) points.push_back(w);
        expectReachable(setup->children().front()->transform().position(), points, "level " + std::to_string(level));
    }
}

TEST_F(GamePlayLevels, TheEndlessSetUpHasFiveWavesOfAITanks) {
    open(1, 1);
    auto* manager = GameManager::instance;
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->endlessParents.size(), 5u);
    // The first wave's tanks have woken and left their group for the top level; the others wait in theirs.
    for (size_t w = 1; w < manager->endlessParents.size(); ++w) {
        std::vector<Tank_ID_Control_CS*> tanks;
        manager->endlessParents[w]->getComponentsInChildren(tanks, true);
        EXPECT_GE(tanks.size(), 2u) << "wave " << w + 1;
    }
    const auto first = hostiles();
    EXPECT_EQ(first.size(), 2u) << "only the first wave is out";
    std::vector<GameObject*> points;
    for (Tank_ID_Control_CS* t : first)
        if (GameObject* pack = t->WayPoint_Pack.get())
            for (GameObject* w : pack->children()) points.push_back(w);
    expectReachable(scene().find("EndLess/Start")->transform().position(), points, "endless");
}

} // namespace
