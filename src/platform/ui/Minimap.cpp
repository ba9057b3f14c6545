/*
 * Keeps a list of coloured markers and turns world positions into screen points on a top-down map.
 * MinimapMarker puts its object on the list in start() and takes it off through dropMarker, also
 * when it is destroyed. The list holds references, so an entry can outlive its object until the
 * next drop sweeps it out.
 */
#include "platform/ui/Minimap.h"

#include "platform/core/Scene.h"
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace platform {

void Minimap::describe(TypeInfo<Minimap>& t) {
    t.field("Target", &Minimap::Target, "The object at the centre of the map.");
    t.field("World_Size", &Minimap::World_Size, "Metres of ground across the map's width. [Units: m] [Limits: > 0]");
    t.field("Rotate_With_Target", &Minimap::Rotate_With_Target, "Turns the map so the target's forward points up.");
    t.field("Background_Color", &Minimap::Background_Color, "The map's ground.");
    t.field("Target_Color", &Minimap::Target_Color, "The mark of the followed object.");
    t.field("Marker_Size", &Minimap::Marker_Size, "[Units: px]");
}
TANKS_REGISTER_COMPONENT(Minimap)

void Minimap::addMarker(GameObject& object, const platform::Color& color) {
    // An object has one marker: adding it again only recolours, so two MinimapMarkers on one
    // object share an entry and removing either drops it.
    for (auto& m : markers_)
        if (m.object == &object) {
            m.color = color;
            return;
        }
    markers_.push_back({Ref<GameObject>(&object), color});
}

bool Minimap::removeMarker(GameObject& object) { return dropMarker(&object); }

bool Minimap::dropMarker(const GameObject* object) {
    // Asked before the erase, because the erase also takes dead entries and its count would not
    // answer for this object alone.
    const bool had = std::any_of(markers_.begin(), markers_.end(),
                                 [&](const Marker& m) { return m.object.rawPointer() == object && m.object; });
    // Markers of removed objects go with it.
    std::erase_if(markers_, [&](const Marker& m) { return m.object.rawPointer() == object || !m.object; });
    return had;
}

int Minimap::markerCount() const {
    return static_cast<int>(std::count_if(markers_.begin(), markers_.end(), [](const Marker& m) { return bool(m.object); }));
}

bool Minimap::mapPoint(const Vec3& world, Vec2& screenPoint) const {
    const RectTransform* rt = gameObject().getComponent<RectTransform>();
    GameObject* target = Target.get();
    if (!rt || !target || World_Size <= 0.0f) return false;
    const Rect r = rt->rect();
    const Vec3 d = world - target->transform().position();
    Vec2 p(d.x, d.z);
    if (Rotate_With_Target) {
        // The target's forward becomes the map's up; positive yaw turns +Z towards +X.
        const float yaw = target->transform().eulerAngles().y * kDegToRad;
        // At yaw 90 degrees the forward is +X: d = (10, 0, 0) gives c = 0, s = 1 and p = (0, 10),
        // straight up.
        const float c = std::cos(yaw), s = std::sin(yaw);
        p = Vec2(d.x * c - d.z * s, d.x * s + d.z * c);
    }
    // The width sets the scale of both axes: 150 units for 200 m is 0.75 per metre, so 40 m lands
    // 30 from the centre.
    const Vec2 local = r.center() + p * (r.size.x / World_Size);
    if (!r.contains(local)) return false;
    screenPoint = apply(rt->toScreen(), local);
    return true;
}

void MinimapMarker::describe(TypeInfo<MinimapMarker>& t) {
    t.field("Target", &MinimapMarker::Target, "The marked object; empty for this object.");
    t.field("Color", &MinimapMarker::Color, "The marker's colour.");
    t.method("Remove_Marker", &MinimapMarker::removeMarker);
}
TANKS_REGISTER_COMPONENT(MinimapMarker)

void MinimapMarker::start() {
    // The map may be hidden while the battle waits behind its opening panels; it still takes the marker.
    Minimap* map = scene().findObjectOfType<Minimap>(true);
    if (!map) return;
    map_.reset(map);
    marked_.reset(Target ? Target.get() : &gameObject());
    map->addMarker(*marked_, Color);
}

void MinimapMarker::removeMarker() {
    if (Minimap* map = map_.get())
        map->dropMarker(marked_.rawPointer());
    // After an explicit removal, onDestroy must not drop a marker that was since added again for
    // the same object.
    map_.reset();
}

} // namespace platform
