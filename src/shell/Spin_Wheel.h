#pragma once
// The coin wheel: one free spin per visit; the wheel turns for a few seconds and stops on a reward from
// its table, which is added to "Coins". "first_time" is set to 1 on the first opening.

#include "platform/core/Component.h"

#include <vector>

namespace platform {
class Button;
class Text;
} // namespace platform

class Spin_Wheel : public platform::Component {
public:
    platform::Ref<platform::GameObject> Wheel;  ///< The widget that turns; its slices are its children.
    std::vector<int> Rewards;                   ///< Coins of each slice, clockwise from the top.
    platform::Ref<platform::Text> Result_Text;
    platform::Ref<platform::Button> Spin_Button;
    float Spin_Time = 3.0f;                     ///< [Units: s] [Limits: > 0]

    static void describe(platform::TypeInfo<Spin_Wheel>& t);

    void Spin();
    /// The slice the wheel stops on, or -1 before a spin has ended.
    int result() const { return landed; }

protected:
    void start() override;
    void update() override;

private:
    void land();
    bool spinning = false;
    bool spun = false;
    int target = -1;
    int landed = -1;
    float elapsed = 0.0f;
    float startAngle = 0.0f;
    float endAngle = 0.0f;
};
