// The campaign battle scene as written for the game: its level events' screen pieces (messages,
// the enemies' state list, the position markers and the Delete toggle) are there, wired, and sit
// clear of the rest of the battle screen.

#include "support/HeadlessFixture.h"
#include "support/IdleAI.h"

#include "ai/AI_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "platform/core/Scene.h"
#include "platform/core/WindowHooks.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "scenario/UI_AIState_Control_CS.h"
#include "scenario/UI_PosMarker_Control_CS.h"
#include "scenario/UI_Text_Control_CS.h"
#include "shell/GameManager.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

// Loads the battle scene and examines its screen pieces: which tanks have markers, whether
// messages and AI states reach their texts, where the boxes lie at several window sizes, and what
// the Delete key hides. Tests load a level first, then fetch objects by path through at(), which
// also finds hidden ones. The battle is held until startBattle() closes the opening panels, so a
// test that needs it running calls that before stepping time. The window size is shared state and
// is put back after each test.
class GamePlayHud : public testing_support::HeadlessFixture {
protected:
    void TearDown() override { screen() = ScreenInfo{}; }
    // The level and endless keys go in before the load, and the three frames let the scene set
    // itself up before anything is read.
    void loadLevel(int level) {
        engine.store().setInt("level", level);
        engine.store().setInt("endless", 0);
        ASSERT_TRUE(engine.loadSceneNow("Game Play"));
        frames(3);
    }
    /// Closes the two opening panels, as their buttons do; until then the battle is held.
    void startBattle() {
        GameManager::instance->SetActiveFalse(scene().find("Canvas/Controls_Panel"));
        GameManager::instance->SetActiveFalse(scene().find("Canvas/Objective_Panel"));
    }
    /// The object at a path, hidden or not (the minimap is hidden until the battle starts, the stick
    /// layout until the player switches to it).
    GameObject& at(const std::string& path) {
        GameObject* o = nullptr;
        // Takes one name per round: "HUD/Battle" gives "HUD" from 0 to 3, then "Battle" from 4 to
        // 10, and ends when from becomes 11. When no slash is left, find() returns npos and min()
        // cuts it to the path's length.
        for (size_t from = 0; from <= path.size();) {
            const size_t to = std::min(path.find('/', from), path.size());
            const std::string name = path.substr(from, to - from);
            GameObject* next = nullptr;
            if (!o) {
                // The first name is matched against the scene's roots, later ones against the
                // children of the object found so far. If siblings share a name, the last one is
                // taken.
                for (GameObject* root : scene().roots())
                    if (root->name() == name) next = root;
            } else {
                for (GameObject* child : o->children())
                    if (child->name() == name) next = child;
            }
            o = next;
            EXPECT_NE(o, nullptr) << path;
            if (!o) break;
            from = to + 1;
        }
        return *o;
    }
    /// The names of the tanks that have a position marker.
    std::vector<std::string> marked() {
        std::vector<std::string> names;
        // Markers that have no tank are passed over. The name comes from the object of the tank's
        // topScript, to match the names the test collects from the ID components.
        for (GameObject* o : at("HUD/Battle").children())
            if (auto* m = o->getComponent<UI_PosMarker_Control_CS>(); m && m->tankForTests())
                names.push_back(m->tankForTests()->topScript->gameObject().name());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(GamePlayHud, LevelOneMarksEveryTank) {
    loadLevel(1);
    EXPECT_FALSE(logs.contains(LogLevel::Warning, "Pos_Marker cannot be found in the scene."));
    std::vector<Tank_ID_Control_CS*> ids;
    scene().findObjectsOfType(ids);
    std::vector<std::string> tanks;
    for (const Tank_ID_Control_CS* id : ids) tanks.push_back(id->gameObject().name());
    std::sort(tanks.begin(), tanks.end());
    // Without this lower bound, two empty lists would compare as equal below.
    ASSERT_GE(tanks.size(), 2u) << "the player and the level's enemies";
    // Both lists are sorted, so their order in the scene does not matter, and equality rules out a
    // tank without a marker as well as one marked twice.
    EXPECT_EQ(marked(), tanks);
}

TEST_F(GamePlayHud, MessagesAndStateTextsAreWired) {
    loadLevel(1);
    auto* messages = at("HUD/Battle/Message").getComponent<UI_Text_Control_CS>();
    ASSERT_NE(messages, nullptr);
    const Panel* band = at("HUD/Battle/Message_Band").getComponent<Panel>();
    EXPECT_FLOAT_EQ(band->Color.a, 0.0f) << "the band shows only with a message";
    // The opening panels hold the battle, so they are closed before the message is sent and time
    // is stepped.
    startBattle();
    messages->Receive_Text("Enemy armour ahead", Color{1, 1, 1, 1}, 3.0f);
    step(1.5);
    EXPECT_EQ(at("HUD/Battle/Message").getComponent<Text>()->Content, "Enemy armour ahead");
    EXPECT_GT(band->Color.a, 0.4f);

    // Every slot the levels may hand an AI takes it; the list's title stays.
    const auto& slots = at("HUD/Battle/AI_States").children();
    // Slot 0 is the title, so four children mean at least three slots for AIs; the loops below
    // start at 1.
    ASSERT_GE(slots.size(), 4u);
    EXPECT_EQ(slots.front()->getComponent<Text>()->Content, "ENEMY TANKS");
    GameObject& brain = scene().createObject("Brain");
    AI_CS& ai = testing_support::idleAI(brain);
    ai.Tank_Name = "Enemy 1";
    // The same AI goes to every slot, so after one frame each must show the same line, made of the
    // tank's name and its state.
    for (size_t i = 1; i < slots.size(); ++i) {
        auto* state = slots[i]->getComponent<UI_AIState_Control_CS>();
        ASSERT_NE(state, nullptr) << slots[i]->name();
        state->Get_AI(&ai);
    }
    frames(1);
    for (size_t i = 1; i < slots.size(); ++i)
        EXPECT_EQ(slots[i]->getComponent<Text>()->Content, "Enemy 1 = Search") << slots[i]->name();
}

TEST_F(GamePlayHud, PanelsDoNotOverlapOnWideWindows) {
    struct Box {
        std::string path;
        float x0, y0, x1, y1;
    };
    // Corners 0 and 2 are opposite ones, used as the low and the high end of the box on both axes.
    auto boxOf = [](const std::string& name, GameObject& o) {
        Vec2 c[4];
        o.getComponent<RectTransform>()->screenCorners(c);
        return Box{name, c[0].x, c[0].y, c[2].x, c[2].y};
    };
    auto box = [&](const std::string& path) { return boxOf(path, at(path)); };
    const char* hud[] = {"Canvas/Status", "Canvas/MiniMap_Parent/MiniMap_Frame", "Canvas/Switch_Controls",
                         "Canvas/Pause", "Canvas/Button_Controls/Sight_Button",
                         "Canvas/Button_Controls/Fire_Button", "Canvas/Joystick_Controls/Move_Stick",
                         "Sight_Canvas/Feedback/Gun_Panel", "HUD/Battle/Message_Band",
                         "HUD/Battle/AI_States"};
    // A level's first message may come while the opening panels are still up.
    const char* opening[] = {"Canvas/Objective_Panel", "Canvas/Controls_Panel"};
    const ScreenInfo sizes[] = {{1280, 720, 1}, {1920, 1080, 1}, {1280, 800, 1}, {2560, 1440, 1}};
    for (const ScreenInfo& size : sizes) {
        SCOPED_TRACE(std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
        // Set before the load, so that the scene is laid out for this size from the start.
        screen() = size;
        loadLevel(1);
        std::vector<Box> boxes;
        for (const char* p : hud) boxes.push_back(box(p));
        for (const char* p : opening) boxes.push_back(box(p));
        // The markers of tanks in view run along the top edge, across the whole width; their layer is
        // laid out for 720 lines.
        GameObject& marker = at("HUD/Battle/Pos_Marker");
        const float lane = marker.getComponent<UI_PosMarker_Control_CS>()->Upper_Offset;
        // The lane is measured down from the top edge in units of a 720-line layout, and k turns
        // those into pixels: at 1440 lines k is 2, so an offset of 50 would lie 100 pixels below
        // the top.
        const float half = marker.getComponent<RectTransform>()->Size.y / 2, k = size.height / 720.0f;
        // Placed right after the ten hud boxes, at index 10, which moves the two opening panels to
        // 11 and 12. The count of screen pieces below relies on this order.
        boxes.insert(boxes.begin() + std::size(hud), Box{"the in-view markers' lane", 0,
                                                         size.height - (lane + half) * k, size.width,
                                                         size.height - (lane - half) * k});
        const size_t screenPieces = std::size(hud) + 1;
        const Box band = box("HUD/Battle/Message_Band");
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& a = boxes[i];
            EXPECT_TRUE(a.x0 >= 0 && a.y0 >= 0 && a.x1 <= size.width && a.y1 <= size.height)
                << a.path << " is off screen";
            // Starting at i + 1 compares each pair once and no box with itself.
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const Box& b = boxes[j];
                // The opening panels may cover other pieces of the screen, so they are compared
                // with the message band only, and not with each other.
                if (i >= screenPieces && b.path != band.path) continue;
                if (j >= screenPieces && a.path != band.path) continue;
                // Boxes that merely touch count as apart: one ending at x = 100 and another
                // starting at 100 pass.
                const bool apart = a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0;
                EXPECT_TRUE(apart) << a.path << " overlaps " << b.path;
            }
        }
    }
}

TEST_F(GamePlayHud, DeleteHidesTheBattleScreenButNotTheMenus) {
    loadLevel(1);
    const Canvas* layers[] = {at("HUD").getComponent<Canvas>(), at("HUD/Battle").getComponent<Canvas>(),
                              at("Sight_Canvas").getComponent<Canvas>()};
    const Canvas* menus = at("Canvas").getComponent<Canvas>();
    // The key is pressed and also released, so the same script further down counts as a new press
    // and brings the layers back.
    script("0 key_down delete\n0.02 key_up delete");
    frames(3);
    for (const Canvas* c : layers) EXPECT_FALSE(c->enabled()) << c->gameObject().name();
    EXPECT_TRUE(menus->enabled()) << "the pause and result panels must stay in sight";
    script("0 key_down delete\n0.02 key_up delete");
    frames(3);
    for (const Canvas* c : layers) EXPECT_TRUE(c->enabled()) << c->gameObject().name();
}

} // namespace
