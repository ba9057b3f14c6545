#pragma once

#include "platform/core/Component.h"

#include <string>

namespace Morvane::Drokka {

/// A gun battery of the level, with no tank or barrel of its own. Asked by an artillery event, it
/// drops a number of high-explosive shells onto a target, one after another at random intervals,
/// each from a random point above the target. One barrage at a time: a call while one runs is lost.
/// A new battery has every value at 0, so the level sets them all.
class Artillery_Fire_CS : public platform::Component {
public:
    float Interval_Min = 0.0f;     // Shortest pause between shells. [Units: s] [Limits: >= 0]
    float Interval_Max = 0.0f;     // Longest pause between shells. [Units: s] [Limits: >= Interval_Min]
    float Radius = 0.0f;           // Scatter of x and z about the target, each within ±Radius. [Units: m]
    float Height = 0.0f;           // Shells start this far above the target point. [Units: m]
    float Mass = 0.0f;             // [Units: kg] [Limits: > 0]
    float Delete_Time = 0.0f;      // Lifetime of each shell. [Units: s]
    float Explosion_Force = 0.0f;  // Blast force and damage at the centre. [Units: N]
    float Explosion_Radius = 0.0f; // [Units: m]
    std::string Explosion_Object;  // Template of the explosion effect.

    static void describe(platform::TypeInfo<Artillery_Fire_CS>& t);

    void Fire(platform::GameObject* targetTransform, int num);

    bool isFiringForTests() const { return isFiring; }

private:
    platform::Routine barrage(platform::Vec3 target, int num);
    void shell(const platform::Vec3& target);

    bool isFiring = false;
};

} // namespace Morvane::Drokka
