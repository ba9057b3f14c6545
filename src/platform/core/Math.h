#pragma once
// The game's maths vocabulary. Frame: X right, Y up, Z forward. Angles in degrees unless a name says
// otherwise. Euler (x, y, z) applies roll z first, then pitch x, then yaw y; positive yaw turns +Z
// towards +X, positive pitch turns the nose down.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

/// An RGBA colour, each channel 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();
inline constexpr float kDegToRad = 0.017453292519943295f;
inline constexpr float kRadToDeg = 57.29577951308232f;

namespace vec3 {
inline constexpr Vec3 zero{0, 0, 0};
inline constexpr Vec3 one{1, 1, 1};
inline constexpr Vec3 right{1, 0, 0};
inline constexpr Vec3 up{0, 1, 0};
inline constexpr Vec3 forward{0, 0, 1};
} // namespace vec3

inline Quat identityQuat() { return Quat(1, 0, 0, 0); }

/// The rotation of Euler angles in degrees (roll, then pitch, then yaw).
Quat fromEuler(const Vec3& degrees);
inline Quat fromEuler(float x, float y, float z) { return fromEuler(Vec3(x, y, z)); }
/// Euler angles in degrees of a rotation, each in [0, 360).
Vec3 toEuler(const Quat& q);
/// toEuler(q).y, to the bit, without working out the other two.
float toEulerYaw(const Quat& q);

/// fromEuler for a part that turns about y alone under a fixed pitch and roll: their two turns are
/// worked out once, and `at` gives the very bits fromEuler gives for the three angles.
class YawTurn {
public:
    YawTurn() : YawTurn(0.0f, 0.0f) {}
    YawTurn(float pitchDegrees, float rollDegrees);
    Quat at(float yawDegrees) const;

private:
    Quat pitch_, roll_;
    bool unpitched_ = false; // no pitch, and a roll about z alone: `at` has a short form
};

/// Whether two values are the same to the bit (a -0 is not a 0, a NaN is itself); for keeping what
/// was worked out from them.
template <class T> bool identicalBits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }
/// A rotation of `degrees` about `axis` (need not be unit length; a zero axis gives identity).
Quat angleAxis(float degrees, const Vec3& axis);
/// The rotation that looks along `forward` with `up` as near to up as it can.
Quat lookRotation(const Vec3& forward, const Vec3& up = vec3::up);
/// The shortest rotation taking direction `from` to direction `to`.
Quat fromToRotation(const Vec3& from, const Vec3& to);
/// Whether two rotations differ by no more than `tolerance` in any component (about half the angle
/// between them, for small angles), whichever of the two signs each quaternion has.
bool nearlySameRotation(const Quat& a, const Quat& b, float tolerance);

/// +1 for x >= 0, otherwise -1.
inline float sign(float x) { return x >= 0.0f ? 1.0f : -1.0f; }
/// The target when within maxStep of it, else one step of maxStep towards it.
float moveTowards(float current, float target, float maxStep);
Vec3 moveTowards(const Vec3& current, const Vec3& target, float maxStep);
inline float clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
inline float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
/// Linear interpolation; t is clamped to 0..1. (Inline: the track pieces call it hundreds of times a frame.)
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
inline Vec3 lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * clamp01(t); }
/// b - a wrapped into (-180, 180].
float deltaAngle(float a, float b);
/// a wrapped into [0, 360).
float wrap360(float a);
/// std::fmod(x, 360.0f), the same bits, without the call for the usual |x| < 360.
float mod360(float x);
/// Unsigned angle between two vectors in degrees, 0..180; 0 when either has zero length.
float angleBetween(const Vec3& a, const Vec3& b);
/// Angle from a to b around axis, in (-180, 180]; positive is a clockwise turn seen looking along axis.
float signedAngle(const Vec3& a, const Vec3& b, const Vec3& axis);
/// Moves an angle towards a target angle by at most maxStep degrees, along the shorter way.
float moveTowardsAngle(float current, float target, float maxStep);
/// Length-safe normalisation: a zero vector stays zero.
Vec3 normalizeOrZero(const Vec3& v);
/// The part of v perpendicular to a plane's normal.
Vec3 projectOnPlane(const Vec3& v, const Vec3& normal);

inline bool isFinite(float v) { return v - v == 0.0f; }
inline bool isFinite(const Vec3& v) { return isFinite(v.x) && isFinite(v.y) && isFinite(v.z); }
inline bool isFinite(const Quat& q) { return isFinite(q.x) && isFinite(q.y) && isFinite(q.z) && isFinite(q.w); }

} // namespace platform
