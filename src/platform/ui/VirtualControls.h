#pragma once
// On-screen controls of the virtual input layer (VirtualInput), worked with the mouse or a finger.

#include "platform/core/Component.h"

#include <string>

namespace platform {

/// Holds the named virtual button while a pointer presses it.
class VirtualButton : public Component {
public:
    std::string Button_Name = "Fire1"; ///< The virtual button it holds ("W", "LeftShift" ...).
    static void describe(TypeInfo<VirtualButton>& t);

    bool pressed() const { return pressed_; }
    void setPressed(bool pressed);

protected:
    void onDisable() override { setPressed(false); }

private:
    bool pressed_ = false;
};

/// A stick: the pointer's offset from the widget's centre, over Radius, gives the two virtual axes
/// (each -1..1, the offset clamped to the circle). Released, both axes return to 0.
class VirtualStick : public Component {
public:
    float Radius = 80.0f;                       ///< Offset for full deflection. [Units: px] [Limits: > 0]
    std::string Horizontal_Axis = "Horizontal"; ///< The virtual axis of sideways deflection.
    std::string Vertical_Axis = "Vertical";     ///< The virtual axis of upward deflection.
    static void describe(TypeInfo<VirtualStick>& t);

    Vec2 value() const { return value_; }
    /// Deflects towards a screen point; release() lets go.
    void drag(const Vec2& screenPoint);
    void release();

protected:
    void onDisable() override { release(); }

private:
    Vec2 value_{0, 0};
};

} // namespace platform
