/*
 * Checks the on-screen widgets without a window: hit testing, anchored layout, buttons, sliders,
 * virtual controls, image fills, the minimap and menu navigation. A typical test loads a scene
 * from JSON text, feeds timed input events through a script, runs frames so that the events play,
 * then reads the widgets and a counting component that the buttons call. The global screen size is
 * shared state, set before a test and reset after it. Loading must come first, because the lookup
 * helpers dereference what they find. Screen points are pixels with y growing upwards from the
 * bottom-left corner.
 */
#include "platform/ui/Widgets.h"

#include "platform/core/WindowHooks.h"
#include "platform/input/Input.h"
#include "platform/input/VirtualInput.h"
#include "platform/ui/Minimap.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UserInterface.h"
#include "platform/ui/VirtualControls.h"
#include "support/HeadlessFixture.h"

#include <cmath>

namespace platform {

// An operation that buttons may name, and one that they may not (it is no registered method).
class Click_Counter : public Component {
public:
    // Together the three fields tell which operation ran: clicks counts plain calls, lastNumber
    // keeps the latest number argument and lastObject the latest object argument. They start at
    // values that a test can tell from a call having happened.
    int clicks = 0;
    int lastNumber = 0;
    GameObject* lastObject = nullptr;
    void Count() { ++clicks; }
    // Adds 100 rather than 1, so a wrongly permitted call could not pass for an ordinary click in
    // an exact count.
    void Secret() { clicks += 100; }
    void Number(int n) { lastNumber = n; }
    // Stores the pointer before testing it, so a null argument is still recorded and merely hides
    // nothing.
    void Hide(GameObject* o) {
        lastObject = o;
        if (o) o->setActive(false);
    }
    // Lists what On_Click entries may name. Secret is left out on purpose of the test that expects
    // it to be refused, so adding it here would break that test. The three entries cover the
    // argument forms: none, a whole number and an object.
    static void describe(TypeInfo<Click_Counter>& t) {
        t.method("Count", &Click_Counter::Count);
        t.method("Number", &Click_Counter::Number);
        t.method("Hide", &Click_Counter::Hide);
    }
};
// Scene texts below create the component by this type name, so a rename has to be carried into
// their "type" and On_Click strings.
TANKS_REGISTER_COMPONENT(Click_Counter)

namespace {

class WidgetsTest : public testing_support::HeadlessFixture {
protected:
    // The expected coordinates below are worked out for 1280 x 720, whose centre is (640, 360).
    // Changing the size here shifts nearly every number in the tests.
    void SetUp() override { screen() = ScreenInfo{1280, 720, 1}; }
    // The screen info outlives a test, and some tests resize it, so it goes back to the defaults
    // for whatever runs next.
    void TearDown() override { screen() = ScreenInfo{}; }

    // The screen layer of the tests: a button in the middle with a label, a slider at the bottom
    // edge, a corner panel, and a virtual button and stick at the left.
    void loadLayer() {
        // The ASSERT macros return from the enclosing function without a value, which is why the
        // loading helpers are void.
        ASSERT_TRUE(loadSceneText(R"({"objects": [
          {"name": "Counter", "components": [{"type": "Click_Counter"}]},
          {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Play", "components": [
               {"type": "RectTransform", "Size": [200, 80]},
               {"type": "Image", "Color": [0.2, 0.4, 0.8, 1]},
               {"type": "Button", "On_Click": ["Counter:Click_Counter.Count"]}],
             "children": [{"name": "Label", "components": [
               {"type": "RectTransform", "Anchor_Min": [0, 0], "Anchor_Max": [1, 1], "Size": [0, 0]},
               {"type": "Text", "Text": "Play"}]}]},
            {"name": "Volume", "components": [
               {"type": "RectTransform", "Anchor_Min": [0.5, 0], "Anchor_Max": [0.5, 0], "Pivot": [0.5, 0],
                "Anchored_Position": [0, 20], "Size": [400, 40]},
               {"type": "Slider", "Min_Value": 0, "Max_Value": 10, "Value": 5}]},
            {"name": "Corner", "components": [
               {"type": "RectTransform", "Anchor_Min": [1, 1], "Anchor_Max": [1, 1], "Pivot": [1, 1],
                "Anchored_Position": [-10, -10], "Size": [100, 50]},
               {"type": "Panel"}]},
            {"name": "Forward", "components": [
               {"type": "RectTransform", "Anchor_Min": [0, 0], "Anchor_Max": [0, 0], "Anchored_Position": [100, 300],
                "Size": [80, 80]},
               {"type": "VirtualButton", "Button_Name": "W"}]},
            {"name": "Stick", "components": [
               {"type": "RectTransform", "Anchor_Min": [0, 0], "Anchor_Max": [0, 0], "Anchored_Position": [150, 150],
                "Size": [200, 200]},
               {"type": "VirtualStick", "Radius": 80}]}]}]})"));
    }
    // Precondition: the path leads to an object that has a T, since neither lookup is checked.
    // Tests reach a hidden object through its parent's transform instead of through this helper.
    template <class T> T& widget(const char* path) { return *scene().find(path)->getComponent<T>(); }
    Input& input() { return *engine.service<Input>(); }
    // Hands over the events with their times in seconds; they take effect only as later frames
    // reach those times.
    void script(const char* text) { ASSERT_TRUE(input().loadScriptText(text, "ui.txt")); }
    int clicks() { return widget<Click_Counter>("Counter").clicks; }
};

// The pointer goes to the widget drawn last at its point: the highest layer, and in it the last in
// the tree; hidden widgets and layers below a covering one take nothing.
TEST_F(WidgetsTest, HitTestTakesTheWidgetDrawnLastAtThePoint) {
    // Base stacks widgets of shrinking size on one centre: Under 200, Over 100, Dot 20 and Chip 10
    // px wide. Veil would cover the whole screen from the higher layer, but starts hidden.
    ASSERT_TRUE(loadSceneText(R"({"objects": [
      {"name": "Top", "components": [{"type": "Canvas", "Sort_Order": 2}], "children": [
        {"name": "Veil", "active": false, "components": [
           {"type": "RectTransform", "Anchor_Min": [0, 0], "Anchor_Max": [1, 1], "Size": [0, 0]},
           {"type": "Panel"}]}]},
      {"name": "Base", "components": [{"type": "Canvas", "Sort_Order": 1}], "children": [
        {"name": "Under", "components": [{"type": "RectTransform", "Size": [200, 200]}, {"type": "Image"}]},
        {"name": "Over", "components": [{"type": "RectTransform", "Size": [100, 100]}, {"type": "Image"}],
         "children": [{"name": "Dot", "components": [{"type": "RectTransform", "Size": [20, 20]}, {"type": "Image"}]}]},
        {"name": "Inner", "components": [{"type": "Canvas", "Sort_Order": -5}], "children": [
          {"name": "Chip", "components": [{"type": "RectTransform", "Size": [10, 10]}, {"type": "Image"}]}]}]}]})"));
    // The second point is 80 px right of the centre: outside Over, which reaches 50 px, but inside
    // Under, which reaches 100 px.
    const Vec2 centre(640, 360), aside(720, 360);
    auto hit = [&](const Vec2& p) {
        const GameObject* o = UserInterface::hitTest(scene(), p);
        return o ? o->name() : std::string("none");
    };
    // A canvas inside another is part of it, in its place in the tree.
    EXPECT_EQ(hit(centre), "Chip");
    // Hiding the front widget one step at a time uncovers the next one, so the order Chip, Dot,
    // Over is proved link by link.
    scene().find("Base/Inner")->setActive(false);
    EXPECT_EQ(hit(centre), "Dot");
    scene().find("Base/Over/Dot")->setActive(false);
    EXPECT_EQ(hit(centre), "Over");
    EXPECT_EQ(hit(aside), "Under");
    // 260 px from the centre is beyond every visible widget, which gives the null result that the
    // lambda turns into "none".
    EXPECT_EQ(hit({900, 360}), "none");
    scene().find("Top")->transform().find("Veil")->gameObject().setActive(true); // found while hidden
    EXPECT_EQ(hit(aside), "Veil");
    // Order 0 drops the Top layer below Base with its 1. Under then wins where the two overlap,
    // and Veil keeps the points that Base leaves free.
    scene().find("Top")->getComponent<Canvas>()->Sort_Order = 0;
    EXPECT_EQ(hit(aside), "Under");
    EXPECT_EQ(hit({900, 360}), "Veil");
}

// Corner has anchor and pivot at the top right with an offset of -10, so its upper corner is
// (1270, 710) and its lower one (1270 - 100, 710 - 50) = (1170, 660). The slider hangs on the
// middle of the bottom edge: 640 - 400 / 2 = 440.
TEST_F(WidgetsTest, AnchorsKeepLayoutsThroughResizing) {
    loadLayer();
    // Lambdas, so that the rectangle is asked for anew at each check instead of being kept from
    // before the resize.
    auto corner = [&] { return widget<RectTransform>("Canvas/Corner").rect(); };
    auto slider = [&] { return widget<RectTransform>("Canvas/Volume").rect(); };
    auto label = [&] { return widget<RectTransform>("Canvas/Play/Label").rect(); };
    EXPECT_EQ(corner().min, Vec2(1170, 660));
    EXPECT_EQ(slider().min, Vec2(440, 20));
    EXPECT_EQ(label().min, Vec2(540, 320)); // stretched over its button
    EXPECT_EQ(label().size, Vec2(200, 80));
    // No frame runs between this change and the checks, so rect() has to follow the current screen
    // size by itself. The slider, for one, moves to 400 - 200 = 200.
    screen() = ScreenInfo{800, 600, 1};
    EXPECT_EQ(corner().max(), Vec2(790, 590)); // still 10 px from the top-right corner
    EXPECT_EQ(slider().min, Vec2(200, 20));
    EXPECT_EQ(label().min, Vec2(300, 260));
}

// A widget deep in turned and scaled parents, under a layer that scales with the window, lands where
// it is placed: its pivot on the point, its corners around it, the pointer finding it there.
TEST_F(WidgetsTest, AWidgetPlacedOnAScreenPointLandsThereUnderTurnedAndScaledParents) {
    // Spread anchors, a negative size, off-centre pivots, uneven scales and rotations are nested
    // here so that an error in the order of the transforms would move the marker visibly off its
    // point.
    ASSERT_TRUE(loadSceneText(R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Canvas", "Reference_Height": 600}], "children": [
        {"name": "Frame", "components": [{"type": "RectTransform", "Anchor_Min": [0.1, 0.2], "Anchor_Max": [0.9, 0.7],
            "Size": [-20, 10], "Rotation": 30, "Scale": [1.5, 0.8]}], "children": [
          {"name": "Group", "components": [{"type": "RectTransform", "Pivot": [0.2, 0.7], "Size": [300, 120],
              "Anchored_Position": [15, -40], "Rotation": -75, "Scale": [0.5, 2]}], "children": [
            {"name": "Marker", "components": [{"type": "RectTransform", "Anchor_Min": [1, 0], "Anchor_Max": [1, 0],
                "Pivot": [0, 1], "Size": [40, 20], "Rotation": 10}, {"type": "Image"}]}]}]}]}]})"));
    auto& marker = widget<RectTransform>("Canvas/Frame/Group/Marker");
    // The marker is moved from wherever the previous round left it, so the later rounds also show
    // that placing does not depend on the old position.
    for (const Vec2 at : {Vec2(640, 360), Vec2(100, 650), Vec2(1200, 40)}) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        marker.setScreenPosition(at);
        const Vec2 pivot = marker.screenPivot();
        // The position passes through several float transforms and back, hence a tolerance of a
        // hundredth of a pixel instead of equality.
        EXPECT_NEAR(pivot.x, at.x, 0.01f);
        EXPECT_NEAR(pivot.y, at.y, 0.01f);
        const Rect r = marker.rect();
        // Computes the pivot a second way: as a fraction of the marker's own rectangle, carried to
        // the screen by its matrix. This ties rect() and toScreen() to setScreenPosition().
        EXPECT_LT(glm::length(apply(marker.toScreen(), r.min + r.size * marker.Pivot) - at), 0.01f);
        Vec2 corners[4];
        marker.screenCorners(corners);
        // Corners 0 and 2 are opposite ones, and such transforms keep midpoints, so their mean is
        // the marker's centre even when it is turned and skewed. The pivot itself lies on the
        // border, a poor place for a hit test.
        const Vec2 middle = (corners[0] + corners[2]) * 0.5f;
        EXPECT_TRUE(marker.contains(middle));
        EXPECT_LT(glm::length(marker.fromScreen(middle) - marker.rect().center()), 0.01f);
        // The corner at the pivot (upper left) is the point itself.
        EXPECT_LT(glm::length(corners[3] - at), 0.01f);
        EXPECT_EQ(UserInterface::hitTest(scene(), middle), scene().find("Canvas/Frame/Group/Marker"));
    }
}

TEST_F(WidgetsTest, HitTestFollowsScaleRotationAndDrawingOrder) {
    loadLayer();
    auto& play = widget<RectTransform>("Canvas/Play"); // 200 x 80 around (640, 360)
    struct Case {
        Vec2 point;
        float rotation;
        Vec2 scale;
        bool hit;
    };
    // Unturned, the button spans 540..740 by 320..400, so x 735 is inside and 745 outside. Turned
    // by 90 degrees it spans 600..680 by 260..460, which lets (640, 450) in and puts (735, 360)
    // out. Doubled in width it reaches 840. At scale zero there is no area and no inverse
    // transform, and the answer must still be false.
    const Case cases[] = {
        {{735, 360}, 0, {1, 1}, true},   {{745, 360}, 0, {1, 1}, false}, {{640, 395}, 0, {1, 1}, true},
        {{640, 405}, 0, {1, 1}, false},  {{640, 450}, 90, {1, 1}, true}, {{735, 360}, 90, {1, 1}, false},
        {{830, 360}, 0, {2, 1}, true},   {{830, 360}, 0, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << " rot " << c.rotation);
        play.Rotation = c.rotation;
        play.Scale = c.scale;
        EXPECT_EQ(play.contains(c.point), c.hit);
    }
    // The last case leaves the scale at zero, where the button could not be hit, so it is restored
    // before the checks on drawing order.
    play.Rotation = 0;
    play.Scale = {1, 1};
    // A text does not take the pointer; an image on the label does, and the press still goes to the button.
    EXPECT_EQ(UserInterface::hitTest(scene(), {640, 360}), scene().find("Canvas/Play"));
    // The label is stretched over the whole button and comes after it in the tree, so once it has
    // an image it is the front widget there.
    scene().find("Canvas/Play/Label")->addComponent<Image>();
    EXPECT_EQ(UserInterface::hitTest(scene(), {640, 360}), scene().find("Canvas/Play/Label"));
    EXPECT_EQ(UserInterface::pressTarget(scene(), {640, 360}), &widget<Button>("Canvas/Play"));
    EXPECT_EQ(UserInterface::pressTarget(scene(), {20, 700}), nullptr);
    // Hiding the button takes its label along, so nothing remains at the centre to receive a
    // press.
    scene().find("Canvas/Play")->setActive(false);
    EXPECT_EQ(UserInterface::pressTarget(scene(), {640, 360}), nullptr);
}

TEST_F(WidgetsTest, ButtonClicksWhenPressedAndReleasedOnItWhileInteractable) {
    loadLayer();
    int listened = 0;
    // The listener counts beside the On_Click entry, so both ways of reacting to a click can be
    // compared.
    widget<Button>("Canvas/Play").addClickListener([&] { ++listened; });
    script("0.1 pointer 640 360\n0.1 mouse_down 0\n0.2 mouse_up 0\n"          // click
           "0.3 mouse_down 0\n0.4 pointer 20 20\n0.4 mouse_up 0\n"           // released elsewhere
           "0.5 touch_down 600 350\n0.6 touch_up\n"                          // a finger
           "0.7 pointer 640 360\n0.7 mouse_down 0\n0.7 mouse_up 0\n");       // tap within one frame
    // Each pair of frames of 0.1 s plays one attempt from the script: press in the first, release
    // in the second.
    frames(2, 0.1);
    EXPECT_EQ(clicks(), 1);
    EXPECT_EQ(listened, 1);
    frames(2, 0.1);
    EXPECT_EQ(clicks(), 1);
    frames(2, 0.1);
    EXPECT_EQ(clicks(), 2);
    // Set just before the frame that plays the last tap, so both counters must stay at 2 although
    // the press and release are on the button.
    widget<Button>("Canvas/Play").Interactable = false;
    frames(1, 0.1);
    EXPECT_EQ(clicks(), 2);
    EXPECT_EQ(listened, 2);
}

TEST_F(WidgetsTest, OnClickRunsOnlyRegisteredOperations) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [
      {"name": "Counter", "components": [{"type": "Click_Counter"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "B", "components": [{"type": "RectTransform"}, {"type": "Button", "On_Click": [
           "Counter:Click_Counter.Count", "Counter:Click_Counter.Secret", "Counter:Widget.Count", "no colon",
           "Later:Click_Counter.Count"]}]}]}]})"));
    // These three errors come from loading alone, before any click: an unregistered method, a
    // component that the object lacks, and text without the expected form.
    EXPECT_TRUE(logs.contains(LogLevel::Error, "Button 'Canvas/B': On_Click entry 'Counter:Click_Counter.Secret' names no operation"));
    EXPECT_TRUE(logs.contains(LogLevel::Error, "'Counter:Widget.Count' names no Widget on 'Counter'"));
    EXPECT_TRUE(logs.contains(LogLevel::Error, "'no colon' is not \"Object/Path:Component.Method\""));
    EXPECT_FALSE(logs.contains(LogLevel::Error, "Later:")); // may appear before the click
    // Emptied so that the last check can only be met by a message written during the click.
    logs.clear();
    // Fires the entries directly, without pointer or frames. A bad entry does not stop the list:
    // the last one is still tried after three unusable ones.
    widget<Button>("Canvas/B").click();
    EXPECT_EQ(clicks(), 1); // Count ran, Secret did not
    EXPECT_TRUE(logs.contains(LogLevel::Error, "'Later:Click_Counter.Count' names no active object"));
}

TEST_F(WidgetsTest, SliderTakesItsValueFromThePointer) {
    loadLayer();
    auto& slider = widget<Slider>("Canvas/Volume"); // 400 px wide from x 440, 0..10
    std::vector<float> changes;
    slider.addValueChangedListener([&](float v) { changes.push_back(v); });
    // The value is the pointer's share of the width times the range: (540 - 440) / 400 * 10 = 2.5
    // and (700 - 440) / 400 * 10 = 6.5. At x 1000 it would be 14 and is held at 10; the drag goes
    // on although the pointer has left the slider.
    script("0.1 pointer 540 40\n0.1 mouse_down 0\n0.2 pointer 1000 40\n0.3 pointer 700 40\n0.3 mouse_up 0\n"
           "0.4 pointer 440 40\n");
    frames(1, 0.1);
    EXPECT_FLOAT_EQ(slider.Value, 2.5f);
    frames(1, 0.1);
    EXPECT_FLOAT_EQ(slider.Value, 10.0f); // dragged past the end
    // Covers both the release and the later move to x 440, which would give 0 if the slider still
    // followed the pointer.
    frames(2, 0.1);
    EXPECT_FLOAT_EQ(slider.Value, 6.5f);  // released there; moving afterwards changes nothing
    EXPECT_EQ(changes, (std::vector<float>{2.5f, 10.0f, 6.5f}));
    slider.Whole_Numbers = true;
    // Rounds to 3, the fourth change. The next call, with 3.2, also rounds to 3, so the listener
    // stays silent: the comparison is made after rounding.
    slider.setValue(3.4f);
    EXPECT_EQ(slider.Value, 3.0f);
    slider.setValue(3.2f);
    EXPECT_EQ(changes.size(), 4u); // no change, no call
    // Values set by code are held to the range as well, here to the minimum of 0.
    slider.setValue(-5.0f);
    EXPECT_EQ(slider.Value, 0.0f);
}

// The finger holds the button while the mouse drags the stick in the same frames, so the two
// controls must follow separate pointers.
TEST_F(WidgetsTest, VirtualControlsWorkWithMouseAndTouch) {
    loadLayer();
    // Forward spans 60..140 x 260..340; the stick centre is (150, 150) with a radius of 80.
    script("0.1 touch_down 100 300\n0.1 pointer 190 150\n0.1 mouse_down 0\n"
           "0.2 pointer 150 400\n0.3 touch_up\n0.3 mouse_up 0\n");
    frames(1, 0.1);
    EXPECT_TRUE(VirtualInput::getButton("W"));
    EXPECT_TRUE(VirtualInput::getButtonDown("W"));
    // The pointer is 40 px right of the stick's centre: 40 / 80 = 0.5. In the next frame it is 250
    // px above, far past the radius, which gives 1 and not about 3.
    EXPECT_FLOAT_EQ(VirtualInput::getAxis("Horizontal"), 0.5f);
    EXPECT_FLOAT_EQ(VirtualInput::getAxis("Vertical"), 0.0f);
    frames(1, 0.1);
    // The down and up queries hold for the one frame of the change, whereas getButton stays true
    // from press to release.
    EXPECT_FALSE(VirtualInput::getButtonDown("W"));
    EXPECT_FLOAT_EQ(VirtualInput::getAxis("Vertical"), 1.0f); // clamped to the circle
    frames(1, 0.1);
    EXPECT_FALSE(VirtualInput::getButton("W"));
    EXPECT_TRUE(VirtualInput::getButtonUp("W"));
    // Letting go brings the stick back to exactly zero, hence the plain comparison.
    EXPECT_EQ(VirtualInput::getAxis("Vertical"), 0.0f);
}

TEST_F(WidgetsTest, ImageFillShapes) {
    // Sums the cross products of neighbouring corners, half of which is the area. The remainder
    // joins the last corner to the first, and the absolute value makes the winding direction
    // irrelevant. With no corners the loop does not run and the area is 0, as amount 0 needs.
    auto area = [](const std::vector<Vec2>& p) {
        float a = 0;
        for (size_t i = 0; i < p.size(); ++i) {
            const Vec2& u = p[i];
            const Vec2& v = p[(i + 1) % p.size()];
            a += u.x * v.y - v.x * u.y;
        }
        return std::fabs(a) * 0.5f;
    };
    struct Case {
        FillMethod method;
        float amount;
        float area; // of a 100 x 50 image
    };
    // The full image has 5000 square pixels, so 0.3 gives 1500. A quarter turn of the radial fill
    // covers one 50 x 25 quadrant, 1250. An amount of 2 counts as 1.
    for (const Case& c : {Case{FillMethod::Horizontal, 0.3f, 1500}, Case{FillMethod::Vertical, 0.5f, 2500},
                          Case{FillMethod::Radial360, 0.25f, 1250}, Case{FillMethod::Radial360, 0.5f, 2500},
                          Case{FillMethod::Radial360, 1.0f, 5000}, Case{FillMethod::Horizontal, 0.0f, 0},
                          Case{FillMethod::Radial360, 2.0f, 5000}}) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.method) << " " << c.amount);
        EXPECT_NEAR(area(Image::fillPolygon({10, 10}, {100, 50}, c.method, c.amount)), c.area, 1.0f);
    }
}

TEST_F(WidgetsTest, MinimapFollowsItsTargetAndDropsMarkersOneByOne) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [
      {"name": "Player", "position": [100, 0, 100], "rotation": [0, 90, 0]},
      {"name": "Enemy_1", "position": [120, 0, 100]},
      {"name": "Event", "children": [{"name": "Enemy_2", "position": [100, 0, 80]}],
       "components": [{"type": "MinimapMarker", "Target": "Event/Enemy_2"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Map", "components": [
          {"type": "RectTransform", "Anchor_Min": [0, 0], "Anchor_Max": [0, 0], "Anchored_Position": [100, 100],
           "Size": [200, 200]},
          {"type": "Minimap", "Target": "Player", "World_Size": 100}]}]}]})"));
    // After this frame the MinimapMarker component has its target on the map; with the one added
    // by hand below, that makes two.
    frames(1);
    auto& map = widget<Minimap>("Canvas/Map");
    map.addMarker(*scene().find("Enemy_1"), Color{1, 0, 0, 1});
    EXPECT_EQ(map.markerCount(), 2);
    Vec2 p;
    // The player faces +X, so 20 m along +X shows straight up at 2 px a metre; 20 m along -Z is its right.
    ASSERT_TRUE(map.mapPoint({120, 0, 100}, p));
    EXPECT_NEAR(p.x, 100, 1e-3f);
    EXPECT_NEAR(p.y, 140, 1e-3f);
    ASSERT_TRUE(map.mapPoint({100, 0, 80}, p));
    EXPECT_NEAR(p.x, 140, 1e-3f);
    EXPECT_NEAR(p.y, 100, 1e-3f);
    // The map shows 100 m across 200 px, so 50 m each way from the player. This point is 100 m
    // ahead.
    EXPECT_FALSE(map.mapPoint({200, 0, 100}, p)); // off the map
    // Without turning, +X points right on the map, so the same enemy moves from 40 px above the
    // centre to 40 px right of it.
    map.Rotate_With_Target = false;
    ASSERT_TRUE(map.mapPoint({120, 0, 100}, p));
    EXPECT_NEAR(p.x, 140, 1e-3f);

    // Takes away its own marker only, leaving the one for Enemy_1. The second removeMarker call
    // below returns false because nothing is left to remove.
    scene().find("Event")->getComponent<MinimapMarker>()->removeMarker();
    EXPECT_EQ(map.markerCount(), 1);
    EXPECT_TRUE(map.removeMarker(*scene().find("Enemy_1")));
    EXPECT_FALSE(map.removeMarker(*scene().find("Enemy_1")));
    EXPECT_EQ(map.markerCount(), 0);
}

} // namespace
} // namespace platform

namespace platform {
namespace {

// A menu of three buttons in a column, a slider, a back button marked Cancel and a modal dialog (hidden)
// with its own Cancel button; all on a layer laid out for 720 lines.
class MenuNavigationTest : public WidgetsTest {
protected:
    void loadMenu() {
        // The raw string needs the json delimiter because entries such as Number(1)" contain a
        // closing bracket and quote, which would end a plain one. Each number button passes its
        // own number, so lastNumber tells which of them was clicked.
        ASSERT_TRUE(loadSceneText(R"json({"objects": [
          {"name": "Counter", "components": [{"type": "Click_Counter"}]},
          {"name": "Canvas", "components": [{"type": "Canvas", "Reference_Height": 720}], "children": [
            {"name": "A", "components": [{"type": "RectTransform", "Anchored_Position": [0, 150], "Size": [200, 60]},
               {"type": "Panel"}, {"type": "Button", "On_Click": ["Counter:Click_Counter.Number(1)"]}]},
            {"name": "B", "components": [{"type": "RectTransform", "Anchored_Position": [0, 50], "Size": [200, 60]},
               {"type": "Panel"}, {"type": "Button", "On_Click": ["Counter:Click_Counter.Number(2)"]}]},
            {"name": "Off", "components": [{"type": "RectTransform", "Anchored_Position": [0, -50], "Size": [200, 60]},
               {"type": "Panel"}, {"type": "Button", "Interactable": false, "On_Click": ["Counter:Click_Counter.Number(9)"]}]},
            {"name": "Volume", "components": [{"type": "RectTransform", "Anchored_Position": [0, -150], "Size": [200, 30]},
               {"type": "Slider", "Value": 0.5}]},
            {"name": "Back", "components": [{"type": "RectTransform", "Anchored_Position": [-500, -300], "Size": [150, 60]},
               {"type": "Panel"}, {"type": "Button", "Cancel": true, "On_Click": ["Counter:Click_Counter.Number(7)"]}]},
            {"name": "Dialog", "active": false, "components": [
               {"type": "RectTransform", "Anchor_Min": [0, 0], "Anchor_Max": [1, 1], "Size": [0, 0]}, {"type": "Panel"}],
             "children": [
               {"name": "Close", "components": [{"type": "RectTransform", "Size": [150, 60]}, {"type": "Panel"},
                  {"type": "Button", "Cancel": true, "On_Click": ["Counter:Click_Counter.Hide(Canvas/Dialog)"]}]}]}]}]})json"));
    }
    Click_Counter& counter() { return widget<Click_Counter>("Counter"); }
    Component* selected() { return engine.service<UserInterface>()->selected(); }
    // Events with times from now, then frames enough to play them.
    void press(const char* events) {
        // Named in full because the one-argument script of WidgetsTest hides the fixture's own,
        // which this helper needs for its times.
        testing_support::HeadlessFixture::script(events);
        frames(4);
    }
};

TEST_F(MenuNavigationTest, ALayerMadeFor720LinesScalesWithTheWindowHeight) {
    loadMenu();
    struct Case {
        ScreenInfo screen;
        Vec2 centreOfA;
        float scale;
    };
    // The centre of A lies 150 units above the middle of the layer. At 1080 lines the scale is
    // 1.5, so y = 540 + 225 = 765; at 600 lines it is 5/6, so y = 300 + 125 = 425. Only the height
    // sets the scale, not the width.
    const Case cases[] = {{{1280, 720, 1}, {640, 510}, 1.0f}, {{1920, 1080, 1}, {960, 765}, 1.5f}, {{800, 600, 1}, {400, 425}, 600.0f / 720.0f}};
    for (const Case& c : cases) {
        screen() = c.screen;
        const auto& rt = widget<RectTransform>("Canvas/A");
        const Vec2 centre = apply(rt.toScreen(), rt.rect().center());
        EXPECT_NEAR(centre.x, c.centreOfA.x, 0.01f) << c.screen.width;
        EXPECT_NEAR(centre.y, c.centreOfA.y, 0.01f) << c.screen.width;
        Vec2 corners[4];
        rt.screenCorners(corners);
        // The button is not turned, so the distance between its first two corners is its drawn
        // width: 200 units become 300 px at scale 1.5.
        EXPECT_NEAR(corners[1].x - corners[0].x, 200.0f * c.scale, 0.01f);
        // The pointer finds it where it is drawn.
        EXPECT_EQ(UserInterface::pressTarget(scene(), centre), scene().find("Canvas/A")->getComponent<Button>());
    }
}

TEST_F(MenuNavigationTest, ArrowsMoveOverReachableControlsAndEnterClicks) {
    loadMenu();
    press("0 key_down down\n0.02 key_up down");
    EXPECT_EQ(selected(), scene().find("Canvas/A")->getComponent<Button>()) << "the first press picks the first control";
    press("0 key_down down\n0.02 key_up down");
    EXPECT_EQ(selected(), scene().find("Canvas/B")->getComponent<Button>());
    press("0 key_down down\n0.02 key_up down");
    EXPECT_EQ(selected(), scene().find("Canvas/Volume")->getComponent<Slider>()) << "the non-interactable one is skipped";
    // On a slider, right changes the value, here by 0.1, instead of moving the selection.
    press("0 key_down right\n0.02 key_up right");
    EXPECT_FLOAT_EQ(widget<Slider>("Canvas/Volume").Value, 0.6f);
    // Goes back up to B, again past the non-interactable button, so that return gives 2.
    press("0 key_down up\n0.02 key_up up");
    press("0 key_down return\n0.02 key_up return");
    EXPECT_EQ(counter().lastNumber, 2);
    // No button of this menu names Count, so the plain counter must not move.
    EXPECT_EQ(counter().clicks, 0);
}

// The same menu with a game controller: the pad and the stick move, A presses, B goes back.
TEST_F(MenuNavigationTest, AGameControllerNavigatesToo) {
    loadMenu();
    press("0 pad_down dpdown\n0.02 pad_up dpdown");
    EXPECT_EQ(selected(), scene().find("Canvas/A")->getComponent<Button>());
    // The stick counts once each time it passes half way (lefty is positive downwards on the device).
    press("0 pad_axis lefty 0.9\n0.02 pad_axis lefty 0.95\n0.03 pad_axis lefty 0");
    EXPECT_EQ(selected(), scene().find("Canvas/B")->getComponent<Button>());
    // The stick returned to rest after its last move, so a push past half way would count again;
    // 0.3 does not reach it.
    press("0 pad_axis lefty 0.3\n0.02 pad_axis lefty 0");
    EXPECT_EQ(selected(), scene().find("Canvas/B")->getComponent<Button>()) << "inside half way: no move";
    press("0 pad_down a\n0.02 pad_up a");
    EXPECT_EQ(counter().lastNumber, 2);
    // Clicks the button marked Cancel, although the selection is on B: 7 is the back button's
    // number.
    press("0 pad_down b\n0.02 pad_up b");
    EXPECT_EQ(counter().lastNumber, 7);
}

TEST_F(MenuNavigationTest, EscapeClicksTheTopmostVisibleCancelButton) {
    loadMenu();
    press("0 key_down escape\n0.02 key_up escape");
    EXPECT_EQ(counter().lastNumber, 7);
    // Looked up through the parent's transform because the dialog is still hidden.
    GameObject& dialog = scene().find("Canvas")->transform().find("Dialog")->gameObject();
    dialog.setActive(true);
    // With the dialog up, the keys reach only its button: the menu behind it is covered.
    press("0 key_down down\n0.02 key_up down");
    EXPECT_EQ(selected(), scene().find("Canvas/Dialog/Close")->getComponent<Button>());
    // Close is the only control within reach, so a further press leaves the selection where it is.
    press("0 key_down down\n0.02 key_up down");
    EXPECT_EQ(selected(), scene().find("Canvas/Dialog/Close")->getComponent<Button>());
    // The earlier escape left 7 here. Cleared, the field shows at the end whether the back button
    // was clicked again.
    counter().lastNumber = 0;
    press("0 key_down escape\n0.02 key_up escape");
    EXPECT_EQ(counter().lastObject, &dialog);
    EXPECT_FALSE(dialog.activeSelf());
    EXPECT_EQ(counter().lastNumber, 0) << "the covered back button did not click as well";
}

TEST_F(MenuNavigationTest, OnClickArgumentsAreNumbersOrObjects) {
    loadMenu();
    widget<Button>("Canvas/A").click();
    EXPECT_EQ(counter().lastNumber, 1);
    struct Case {
        const char* entry;
        const char* error; // empty: runs
    };
    // An argument is read as a whole number first or else as the path of an active object, so "x
    // y" fails as both. The last two entries are well formed, but their argument does not match
    // what the method takes.
    const Case cases[] = {
        {"Counter:Click_Counter.Number(-3)", ""},
        {"Counter:Click_Counter.Hide(Canvas/B)", ""},
        {"Counter:Click_Counter.Number(x y)", "neither a whole number nor an active object"},
        {"Counter:Click_Counter.Number(3", "does not end with ')'"},
        {"Counter:Click_Counter.Hide(7)", "gives an argument that the operation does not take"},
        {"Counter:Click_Counter.Number", "needs an argument that a click cannot give"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        logs.clear();
        auto& b = widget<Button>("Canvas/A");
        // Replacing the list after loading is enough: the new entry is resolved during the click,
        // which is why its error lands in the log just cleared.
        b.On_Click = {c.entry};
        b.click();
        if (*c.error) EXPECT_TRUE(logs.contains(LogLevel::Error, c.error));
        else EXPECT_FALSE(logs.contains(LogLevel::Error, "On_Click"));
    }
    // The values still come from the first two cases, so the four failing entries called nothing.
    EXPECT_EQ(counter().lastNumber, -3);
    ASSERT_NE(counter().lastObject, nullptr);
    EXPECT_EQ(counter().lastObject->name(), "B");
    EXPECT_FALSE(counter().lastObject->activeSelf());
}

// A script's click moves the pointer to the widget's centre and clicks as a player would: a hidden,
// covered or non-interactable button does not react.
TEST_F(MenuNavigationTest, ScriptedClicksPressWhereTheWidgetIs) {
    loadMenu();
    struct Case {
        const char* path;
        int number;
    };
    const Case cases[] = {{"Canvas/B", 2}, {"Canvas/Off", 0}, {"Canvas/Dialog/Close", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Zero stands for no click, since the buttons pass other numbers; the reset keeps one case
        // from answering for the next.
        counter().lastNumber = 0;
        script((std::string("0 click ") + c.path).c_str());
        // A scripted click is spread over frames, so a few are run before looking at the result.
        frames(3);
        EXPECT_EQ(counter().lastNumber, c.number);
    }
    EXPECT_TRUE(logs.contains(LogLevel::Warning, "click: there is no visible widget at 'Canvas/Dialog/Close'"));
    // Covered: the dialog's blocker lies over B.
    scene().find("Canvas")->transform().find("Dialog")->gameObject().setActive(true);
    counter().lastNumber = 0;
    // The click goes to the place where B is, and the dialog's panel takes it there, so B's number
    // never arrives.
    script("0 click Canvas/B");
    frames(3);
    EXPECT_EQ(counter().lastNumber, 0);
    EXPECT_FALSE(input().getMouseButton(0)) << "the button is let go after the click";
}

// Clicks due together (written at one time, or falling in one long frame of a window) take their turns:
// the dialog's Close, then B, which the dialog covered until then.
TEST_F(MenuNavigationTest, ScriptedClicksDueInOneFrameEachLand) {
    loadMenu();
    scene().find("Canvas")->transform().find("Dialog")->gameObject().setActive(true);
    script("0.1 click Canvas/Dialog/Close\n0.2 click Canvas/B\n0.2 key_down w\n");
    // One frame of 0.3 s makes all three events due together, the situation in which they must
    // still be played in turn.
    frames(1, 0.3);
    EXPECT_FALSE(input().getKey("w")) << "what follows a waiting click waits with it";
    frames(4);
    EXPECT_FALSE(scene().find("Canvas")->transform().find("Dialog")->gameObject().activeSelf());
    // B can only have received its click after Close had hidden the dialog, so the 2 proves the
    // order as well as the landing.
    EXPECT_EQ(counter().lastNumber, 2);
    EXPECT_TRUE(input().getKey("w"));
    EXPECT_FALSE(input().getMouseButton(0));
}

} // namespace
} // namespace platform
