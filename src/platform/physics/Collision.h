#pragma once
// The values that physics calls and queries hand to game code: contacts, collisions, ray hits, and
// the modes of forces. No physics backend type appears here.

#include "platform/core/Math.h"

#include <vector>

namespace platform {

class Collider;
class GameObject;
class Rigidbody;

/// How a force-like value changes a body's motion.
enum class ForceMode {
    Force,          // Continuous, over the physics step, scaled by the body's mass. [Units: N]
    Acceleration,   // Continuous, over the physics step, ignoring the mass. [Units: m/s²]
    Impulse,        // At once, scaled by the body's mass. [Units: N·s]
    VelocityChange, // At once, ignoring the mass. [Units: m/s]
};

/// Bits of Rigidbody::Constraints: world-axis positions and rotations that the solver may not change.
namespace constraints {
inline constexpr int None = 0;
inline constexpr int FreezePositionX = 2;
inline constexpr int FreezePositionY = 4;
inline constexpr int FreezePositionZ = 8;
inline constexpr int FreezeRotationX = 16;
inline constexpr int FreezeRotationY = 32;
inline constexpr int FreezeRotationZ = 64;
inline constexpr int FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ;
inline constexpr int FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ;
inline constexpr int FreezeAll = FreezePosition | FreezeRotation;
} // namespace constraints

/// The layers the game gives a meaning to. Any layer 0-31 may be used.
namespace layers {
inline constexpr int IgnoreRaycast = 2;
inline constexpr int RunningGear = 9;
inline constexpr int CollideWithNothing = 10;
inline constexpr int MainBody = 11;
/// Every layer but 2 and 10: the mask of sight and gunnery rays.
inline constexpr int SightMask = -1029;
} // namespace layers

struct ContactPoint {
    Vec3 point{0.0f};          // World position on the other collider's surface. [Units: m]
    Vec3 normal{0.0f, 1.0f, 0.0f}; // Unit normal, pointing from the other collider towards this one.
    float separation = 0.0f;   // Negative when the colliders overlap. [Units: m]
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

/// What a contact call receives. Pointers are valid for the length of the call only.
struct Collision {
    /// The object that owns the other side's rigid body, else the other collider's object.
    GameObject* other = nullptr;
    Collider* collider = nullptr;   // The other side's collider.
    Rigidbody* rigidbody = nullptr; // The other side's rigid body, null for a static collider.
    std::vector<ContactPoint> contacts;
    /// Velocity of the other side relative to this one at the first contact point, taken before the
    /// step that made the contact. [Units: m/s]
    Vec3 relativeVelocity{0.0f};
    /// Total impulse the solver applied to this side in the step, along the normals. [Units: N·s]
    Vec3 impulse{0.0f};
};

struct RaycastHit {
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;    // The collider's object.
    Rigidbody* rigidbody = nullptr;      // The body the collider belongs to, if any.
    GameObject* rigidbodyObject = nullptr; // That body's object.
    Vec3 point{0.0f};                    // [Units: m]
    Vec3 normal{0.0f};                   // Surface normal at the point, facing the ray.
    float distance = 0.0f;               // From the ray's origin. [Units: m]
};

} // namespace platform
