#include "platform/ui/UserInterface.h"

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/WindowHooks.h"
#include "platform/input/Input.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/VirtualControls.h"
#include "platform/ui/Widgets.h"

#include <algorithm>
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

// Widget objects in drawing order: canvases by sort order, then tree order inside each.
std::vector<GameObject*> widgetsInOrder(Scene& scene) {
    std::vector<Canvas*> canvases;
    scene.findObjectsOfType(canvases);
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->Sort_Order < b->Sort_Order; });
    std::vector<GameObject*> out;
    for (Canvas* c : canvases) {
        // A canvas below another canvas is drawn with its own sort order, not twice.
        if (c->gameObject().parent() && c->gameObject().parent()->getComponentInParent<Canvas>()) continue;
        collect(c->gameObject(), out);
    }
    return out;
}

Component* controlOf(GameObject& o) {
    if (auto* b = o.getComponent<Button>(); b && b->enabled()) return b;
    if (auto* s = o.getComponent<Slider>(); s && s->enabled()) return s;
    if (auto* v = o.getComponent<VirtualButton>(); v && v->enabled()) return v;
    if (auto* v = o.getComponent<VirtualStick>(); v && v->enabled()) return v;
    return nullptr;
}
} // namespace

struct UserInterface::Impl {
    std::map<int, Ref<Component>> pressed; // pointer id (-1 the mouse, else a touch id) -> control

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
    static bool drawerAdded = false;
    if (!engine.headless() && !drawerAdded) {
        drawerAdded = true;
        addOverlayDrawer([](Scene& scene) { drawWidgets(scene); });
    }
}

UserInterface::~UserInterface() = default;

GameObject* UserInterface::hitTest(Scene& scene, const Vec2& p) {
    const auto widgets = widgetsInOrder(scene);
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it)
        if ((*it)->getComponent<RectTransform>()->contains(p)) return *it;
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

void UserInterface::sceneUnloading(Scene&) { impl_->pressed.clear(); }

} // namespace platform
