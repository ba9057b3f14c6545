#include "platform/ui/UserInterface.h"

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/WindowHooks.h"
#include "platform/input/Input.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/VirtualControls.h"
#include "platform/ui/Widgets.h"

#include <algorithm>
#include <deque>
#include <cmath>
#include <map>

namespace platform {

namespace {
[[maybe_unused]] const bool registered = registerEngineService(
    200, [](Engine& engine) -> std::unique_ptr<EngineService> { return std::make_unique<UserInterface>(engine); });

bool takesPointer(const GameObject& o) {
    if (!o.getComponent<RectTransform>()) return false;
    if (auto* p = o.getComponent<Panel>(); p && p->enabled() && p->Raycast_Target) return true;
    if (auto* i = o.getComponent<Image>(); i && i->enabled() && i->Raycast_Target) return true;
    return o.getComponent<Button>() || o.getComponent<Slider>() || o.getComponent<VirtualButton>() ||
           o.getComponent<VirtualStick>();
}

void collect(GameObject& o, std::vector<GameObject*>& out) {
    if (!o.activeInHierarchy()) return;
    if (takesPointer(o)) out.push_back(&o);
    for (GameObject* c : o.children()) collect(*c, out);
}

// The topmost widget object at or below `o` that holds `p`: the last of `collect`'s order that does,
// found from the top down without making the list.
GameObject* topmostAt(GameObject& o, const Vec2& p) {
    if (!o.activeInHierarchy()) return nullptr;
    const std::vector<GameObject*>& children = o.children();
    for (size_t i = children.size(); i-- > 0;)
        if (GameObject* hit = topmostAt(*children[i], p)) return hit;
    return takesPointer(o) && o.getComponent<RectTransform>()->contains(p) ? &o : nullptr;
}

// The lists of WidgetsInOrder, kept from call to call. They are asked for several times a frame, and
// again from inside loops over another one, so each depth of asking has a list of its own.
struct WidgetLists {
    std::deque<std::vector<GameObject*>> lists;
    std::vector<Canvas*> canvases;
    size_t depth = 0;
};
WidgetLists& widgetLists() {
    static WidgetLists lists;
    return lists;
}

// The top canvases by sort order, equal ones in scene order; a canvas below another canvas is drawn
// with its own sort order, not twice. The list is kept until the next call.
const std::vector<Canvas*>& canvasesInOrder(Scene& scene) {
    std::vector<Canvas*>& canvases = widgetLists().canvases;
    canvases.clear();
    scene.findObjectsOfType(canvases);
    std::erase_if(canvases, [](Canvas* c) {
        return c->gameObject().parent() && c->gameObject().parent()->getComponentInParent<Canvas>();
    });
    // An insertion sort needs no buffer from the heap.
    for (size_t i = 1; i < canvases.size(); ++i) {
        Canvas* c = canvases[i];
        size_t j = i;
        for (; j > 0 && c->Sort_Order < canvases[j - 1]->Sort_Order; --j) canvases[j] = canvases[j - 1];
        canvases[j] = c;
    }
    return canvases;
}

// Widget objects in drawing order: canvases by sort order, then tree order inside each. The list is
// the holder's while it lives.
class WidgetsInOrder {
public:
    explicit WidgetsInOrder(Scene& scene) {
        WidgetLists& w = widgetLists();
        if (w.lists.size() <= w.depth) w.lists.emplace_back();
        list_ = &w.lists[w.depth++];
        list_->clear();
        for (Canvas* c : canvasesInOrder(scene)) collect(c->gameObject(), *list_);
    }
    ~WidgetsInOrder() {
        list_->clear();
        --widgetLists().depth;
    }
    WidgetsInOrder(const WidgetsInOrder&) = delete;
    WidgetsInOrder& operator=(const WidgetsInOrder&) = delete;
    const std::vector<GameObject*>& list() const { return *list_; }

private:
    std::vector<GameObject*>* list_ = nullptr;
};

Component* controlOf(GameObject& o) {
    if (auto* b = o.getComponent<Button>(); b && b->enabled()) return b;
    if (auto* s = o.getComponent<Slider>(); s && s->enabled()) return s;
    if (auto* v = o.getComponent<VirtualButton>(); v && v->enabled()) return v;
    if (auto* v = o.getComponent<VirtualStick>(); v && v->enabled()) return v;
    return nullptr;
}

// What the drawing reads of the last frame's pointer and selection (one widget layer runs at a time).
struct LookState {
    const Component* hovered = nullptr;
    const Component* pressedByMouse = nullptr;
    const Component* selected = nullptr;
};
LookState& lookState() {
    static LookState state;
    return state;
}

// A control that the keys can reach: shown, enabled, interactable and not covered at its centre.
bool reachable(Scene& scene, Component& c) {
    if (!c.isActiveAndEnabled()) return false;
    const auto* rt = c.gameObject().getComponent<RectTransform>();
    if (!rt) return false;
    if (auto* b = dynamic_cast<Button*>(&c); b && (!b->Interactable || !b->Navigable)) return false;
    if (auto* s = dynamic_cast<Slider*>(&c); s && !s->Interactable) return false;
    return UserInterface::pressTarget(scene, apply(rt->toScreen(), rt->rect().center())) == &c;
}

Vec2 centreOf(const Component& c) {
    const auto* rt = c.gameObject().getComponent<RectTransform>();
    return apply(rt->toScreen(), rt->rect().center());
}

// The named value when the input configuration has it, so a configuration without menu entries stays quiet.
bool namedDown(const Input& input, std::string_view name) { return input.hasAxis(name) && input.getButtonDown(name); }
float namedRaw(const Input& input, std::string_view name) { return input.hasAxis(name) ? input.getAxisRaw(name) : 0.0f; }
} // namespace

struct UserInterface::Impl {
    std::map<int, Ref<Component>> pressed; // pointer id (-1 the mouse, else a touch id) -> control
    Ref<Component> selected;               // chosen by the keys or a controller
    Vec2 stickHeld{0, 0};                  // the controller stick's direction last frame, for its edges

    bool heldByOther(int id, Component* c) const {
        for (const auto& [other, ref] : pressed)
            if (other != id && ref.get() == c) return true;
        return false;
    }

    void press(Scene& scene, int id, const Vec2& p) {
        Component* c = pressTarget(scene, p);
        if (!c) return;
        pressed[id].reset(c);
        drag(id, p);
        if (auto* v = dynamic_cast<VirtualButton*>(c)) v->setPressed(true);
    }

    void drag(int id, const Vec2& p) {
        auto it = pressed.find(id);
        if (it == pressed.end() || !it->second) return;
        Component* c = it->second.get();
        if (auto* s = dynamic_cast<Slider*>(c); s && s->Interactable) s->setFromScreen(p);
        if (auto* v = dynamic_cast<VirtualStick*>(c)) v->drag(p);
    }

    void release(Scene& scene, int id, const Vec2& p, bool cancelled) {
        auto it = pressed.find(id);
        if (it == pressed.end()) return;
        Component* c = it->second.get();
        pressed.erase(it);
        if (!c) return;
        if (auto* v = dynamic_cast<VirtualButton*>(c); v && !heldByOther(id, c)) v->setPressed(false);
        if (auto* v = dynamic_cast<VirtualStick*>(c); v && !heldByOther(id, c)) v->release();
        if (auto* b = dynamic_cast<Button*>(c); b && !cancelled && b->Interactable && b->isActiveAndEnabled() &&
                                                pressTarget(scene, p) == b)
            b->click();
    }
};

UserInterface::UserInterface(Engine& engine) : impl_(std::make_unique<Impl>()) {
    if (Input* input = engine.service<Input>())
        input->setWidgetLocator([&engine](std::string_view path) -> std::optional<Vec2> {
            Scene* scene = engine.scene();
            GameObject* o = scene ? scene->find(path) : nullptr;
            const RectTransform* rt = o ? o->getComponent<RectTransform>() : nullptr;
            if (!rt) return std::nullopt;
            return apply(rt->toScreen(), rt->rect().center());
        });
    static bool drawerAdded = false;
    if (!engine.headless() && !drawerAdded) {
        drawerAdded = true;
        addOverlayDrawer([](Scene& scene) { drawWidgets(scene); });
    }
}

UserInterface::~UserInterface() { lookState() = {}; }

UserInterface::Look UserInterface::lookOf(const Component& control) {
    const LookState& s = lookState();
    if (s.pressedByMouse == &control) return Look::Pressed;
    if (s.hovered == &control) return Look::Hovered;
    if (s.selected == &control) return Look::Selected;
    return Look::Normal;
}

Component* UserInterface::selected() const { return impl_->selected.get(); }
void UserInterface::select(Component* control) { impl_->selected.reset(control); }

void UserInterface::navigate(Engine& engine) {
    Scene& scene = *engine.scene();
    Input& input = *engine.service<Input>();
    Impl& s = *impl_;
    if (s.selected && !reachable(scene, *s.selected)) s.selected.reset();

    // Escape or B: the topmost visible cancel button (back, close, pause).
    if (namedDown(input, "UI_Cancel")) {
        const WidgetsInOrder widgets(scene);
        for (auto it = widgets.list().rbegin(); it != widgets.list().rend(); ++it) {
            auto* b = (*it)->getComponent<Button>();
            if (b && b->Cancel && b->Interactable && b->isActiveAndEnabled() &&
                pressTarget(scene, centreOf(*b)) == b) {
                b->click();
                return;
            }
        }
    }

    // The pad or arrows, and the stick's edges past half way.
    const Vec2 stick(namedRaw(input, "UI_Horizontal"), namedRaw(input, "UI_Vertical"));
    Vec2 dir(0, 0);
    auto edge = [&](float now, float before) { return std::fabs(now) > 0.5f && std::fabs(before) <= 0.5f; };
    if (edge(stick.x, s.stickHeld.x)) dir.x = stick.x > 0 ? 1.0f : -1.0f;
    if (edge(stick.y, s.stickHeld.y)) dir.y = stick.y > 0 ? 1.0f : -1.0f;
    s.stickHeld = stick;
    if (namedDown(input, "UI_Left")) dir = {-1, 0};
    if (namedDown(input, "UI_Right")) dir = {1, 0};
    if (namedDown(input, "UI_Up")) dir = {0, 1};
    if (namedDown(input, "UI_Down")) dir = {0, -1};

    if (s.selected && namedDown(input, "UI_Submit")) {
        if (auto* b = dynamic_cast<Button*>(s.selected.get())) b->click();
        return;
    }
    if (dir == Vec2(0, 0)) return;

    std::vector<Component*> candidates;
    const WidgetsInOrder widgets(scene);
    for (GameObject* o : widgets.list())
        if (Component* c = controlOf(*o); c && (dynamic_cast<Button*>(c) || dynamic_cast<Slider*>(c)) && reachable(scene, *c))
            candidates.push_back(c);
    if (candidates.empty()) return;
    if (!s.selected) {
        // The first key press picks the first control on the screen, top left first.
        s.selected.reset(candidates.front());
        return;
    }
    // Left and right move a chosen slider by a tenth of its range.
    if (auto* slider = dynamic_cast<Slider*>(s.selected.get()); slider && dir.x != 0.0f) {
        slider->setValue(slider->Value + dir.x * 0.1f * (slider->Max_Value - slider->Min_Value));
        return;
    }
    // The nearest control in the pressed direction, off-axis distance counting double.
    const Vec2 from = centreOf(*s.selected);
    Component* best = nullptr;
    float bestScore = 0.0f;
    for (Component* c : candidates) {
        if (c == s.selected.get()) continue;
        const Vec2 d = centreOf(*c) - from;
        const float along = d.x * dir.x + d.y * dir.y;
        if (along <= 1.0f) continue;
        const float across = std::fabs(d.x * dir.y - d.y * dir.x);
        const float score = along + 2.0f * across;
        if (!best || score < bestScore) best = c, bestScore = score;
    }
    if (best) s.selected.reset(best);
}

GameObject* UserInterface::hitTest(Scene& scene, const Vec2& p) {
    // Asked at least once a frame (the hovered look): the widgets are searched from the top down.
    const std::vector<Canvas*>& canvases = canvasesInOrder(scene);
    for (size_t i = canvases.size(); i-- > 0;)
        if (GameObject* hit = topmostAt(canvases[i]->gameObject(), p)) return hit;
    return nullptr;
}

Component* UserInterface::pressTarget(Scene& scene, const Vec2& p) {
    // The press goes to the nearest control at or above the widget hit, as a label on a button clicks it.
    for (GameObject* o = hitTest(scene, p); o; o = o->parent()) {
        if (Component* c = controlOf(*o)) return c;
        if (o->getComponent<Canvas>()) break;
    }
    return nullptr;
}

void UserInterface::beginFrame(Engine& engine) {
    Scene* scene = engine.scene();
    Input* input = engine.service<Input>();
    if (!scene || !input) return;
    Impl& s = *impl_;
    navigate(engine);
    const Vec2 mouse = input->mousePosition();
    if (input->getMouseButtonDown(0)) s.press(*scene, -1, mouse);
    // The position at release counts as the drag's last point.
    if (input->getMouseButton(0) || input->getMouseButtonUp(0)) s.drag(-1, mouse);
    if (input->getMouseButtonUp(0)) s.release(*scene, -1, mouse, false);
    for (int i = 0; i < input->touchCount(); ++i) {
        const Touch& t = input->touch(i);
        switch (t.phase) {
        case TouchPhase::Began: s.press(*scene, t.id, t.position); break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: s.drag(t.id, t.position); break;
        case TouchPhase::Ended:
            // A tap that began and ended within one frame arrives as Ended alone.
            if (!s.pressed.count(t.id)) s.press(*scene, t.id, t.position);
            s.drag(t.id, t.position);
            s.release(*scene, t.id, t.position, false);
            break;
        case TouchPhase::Canceled: s.release(*scene, t.id, t.position, true); break;
        }
    }
}

void UserInterface::endFrame(Engine& engine) {
    // Looks for the next drawing: settled after the frame's listeners have shown or hidden widgets.
    LookState& look = lookState();
    look = {};
    Scene* scene = engine.scene();
    Input* input = engine.service<Input>();
    if (!scene || !input || engine.headless()) return; // headless, nothing draws them
    if (auto it = impl_->pressed.find(-1); it != impl_->pressed.end()) look.pressedByMouse = it->second.get();
    look.hovered = pressTarget(*scene, input->mousePosition());
    look.selected = impl_->selected.get();
}

void UserInterface::sceneUnloading(Scene&) {
    impl_->pressed.clear();
    impl_->selected.reset();
    lookState() = {};
}

} // namespace platform
