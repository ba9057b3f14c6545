#pragma once
// A top-down map widget: a square of the battlefield centred on a followed object, with coloured
// markers for tanks. Needs a RectTransform on its object.

#include "platform/core/Component.h"

#include <vector>

namespace platform {

class Minimap : public Component {
public:
    Ref<GameObject> Target;                 ///< The object at the centre of the map.
    float World_Size = 200.0f;              ///< Metres of ground across the map's width. [Units: m] [Limits: > 0]
    bool Rotate_With_Target = true;         ///< Turns the map so that the target's forward points up.
    platform::Color Background_Color{0.1f, 0.15f, 0.1f, 0.7f};
    platform::Color Target_Color{1, 1, 1, 1}; ///< The mark of the followed object.
    float Marker_Size = 6.0f;               ///< [Units: px]
    static void describe(TypeInfo<Minimap>& t);

    void follow(GameObject* target) { Target.reset(target); }
    void addMarker(GameObject& object, const platform::Color& color);
    /// Drops the object's marker at once. False when it had none.
    bool removeMarker(GameObject& object);
    /// Markers of objects that still exist.
    int markerCount() const;

    /// Where a world position shows on the screen; false when it lies outside the map (or there is no
    /// target or layout).
    bool mapPoint(const Vec3& world, Vec2& screenPoint) const;

    struct Marker {
        Ref<GameObject> object;
        platform::Color color;
    };
    const std::vector<Marker>& markers() const { return markers_; }

    /// Drops the marker of an object by identity; the object may be gone already.
    bool dropMarker(const GameObject* object);

private:
    std::vector<Marker> markers_;
};

/// Gives an object a marker on the scene's minimap when it starts. The marker follows Target, or this
/// object when Target is empty.
class MinimapMarker : public Component {
public:
    Ref<GameObject> Target;                ///< The marked object; empty for this object.
    platform::Color Color{1, 0.2f, 0.2f, 1}; ///< The marker's colour.
    static void describe(TypeInfo<MinimapMarker>& t);

    /// Drops the marker from the minimap at once.
    void removeMarker();

protected:
    void start() override;
    void onDestroy() override { removeMarker(); }

private:
    Ref<Minimap> map_;
    Ref<GameObject> marked_;
};

} // namespace platform
