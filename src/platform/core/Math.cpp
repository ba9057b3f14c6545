#include "platform/core/Math.h"

#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace platform {

Quat fromEuler(const Vec3& d) {
    const Quat qx = glm::angleAxis(d.x * kDegToRad, Vec3(1, 0, 0));
    const Quat qy = glm::angleAxis(d.y * kDegToRad, Vec3(0, 1, 0));
    const Quat qz = glm::angleAxis(d.z * kDegToRad, Vec3(0, 0, 1));
    return qy * qx * qz;
}

YawTurn::YawTurn(float pitchDegrees, float rollDegrees)
    : pitch_(glm::angleAxis(pitchDegrees * kDegToRad, Vec3(1, 0, 0))),
      roll_(glm::angleAxis(rollDegrees * kDegToRad, Vec3(0, 0, 1))) {
    unpitched_ = pitch_.w == 1.0f && pitch_.x == 0.0f && pitch_.y == 0.0f && pitch_.z == 0.0f &&
                 roll_.x == 0.0f && roll_.y == 0.0f;
}

Quat YawTurn::at(float yawDegrees) const {
    const Quat yaw = glm::angleAxis(yawDegrees * kDegToRad, Vec3(0, 1, 0));
    if (unpitched_ && std::isfinite(yawDegrees)) {
        // With no pitch the first product gives (c, 0, s, 0) back, and in the second every term
        // but one of each component is a zero, which leaves a nonzero sum as it is (track pieces
        // lie rolled and turn about y alone). A zero product would take the zeros' signs: those
        // go the long way.
        const float c = yaw.w, s = yaw.y;
        const Quat q(c * roll_.w, s * roll_.z, s * roll_.w, c * roll_.z);
        if (q.w != 0.0f && q.x != 0.0f && q.y != 0.0f && q.z != 0.0f) return q;
    }
    // The products of fromEuler, in its order.
    return yaw * pitch_ * roll_;
}

Vec3 toEuler(const Quat& q) {
    // M = Ry * Rx * Rz; its row 1, column 2 is -sin(pitch).
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // glm is column-major: m[col][row].
    const float m12 = m[2][1];
    const float sx = std::clamp(-m12, -1.0f, 1.0f);
    float x, y, z;
    if (std::abs(sx) < 0.9999995f) {
        x = std::asin(sx);
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: pitch is +-90 and only yaw minus or plus roll is known; put it all into yaw.
        x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {wrap360(x * kRadToDeg), wrap360(y * kRadToDeg), wrap360(z * kRadToDeg)};
}

float toEulerYaw(const Quat& q) {
    // toEuler's own steps for y; the entries the other two angles need are left out by the compiler.
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    const float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
    const float y = std::abs(sx) < 0.9999995f ? std::atan2(m[2][0], m[2][2]) : std::atan2(-m[0][2], m[0][0]);
    return wrap360(y * kRadToDeg);
}

Quat angleAxis(float degrees, const Vec3& axis) {
    const float len = glm::length(axis);
    if (len < 1e-12f) return identityQuat();
    return glm::angleAxis(degrees * kDegToRad, axis / len);
}

Quat lookRotation(const Vec3& forward, const Vec3& up) {
    Vec3 f = normalizeOrZero(forward);
    if (f == vec3::zero) return identityQuat();
    Vec3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) r = glm::cross(std::abs(f.y) < 0.9f ? vec3::up : vec3::right, f);
    r = glm::normalize(r);
    const Vec3 u = glm::cross(f, r);
    glm::mat3 m;
    m[0] = r;
    m[1] = u;
    m[2] = f;
    return glm::normalize(glm::quat_cast(m));
}

Quat fromToRotation(const Vec3& from, const Vec3& to) {
    const Vec3 a = normalizeOrZero(from), b = normalizeOrZero(to);
    if (a == vec3::zero || b == vec3::zero) return identityQuat();
    const float d = glm::dot(a, b);
    if (d > 0.999999f) return identityQuat();
    if (d < -0.999999f) {
        Vec3 axis = glm::cross(vec3::right, a);
        if (glm::length(axis) < 1e-6f) axis = glm::cross(vec3::up, a);
        return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
    }
    return glm::rotation(a, b);
}

float moveTowards(float current, float target, float maxStep) {
    if (std::abs(target - current) <= maxStep) return target;
    return current + sign(target - current) * maxStep;
}

Vec3 moveTowards(const Vec3& current, const Vec3& target, float maxStep) {
    const Vec3 d = target - current;
    const float len = glm::length(d);
    if (len <= maxStep || len == 0.0f) return target;
    return current + d / len * maxStep;
}

// fmod(x, 360) is x itself, to the bit, when |x| < 360; the library call is left for the rest.
float mod360(float x) { return std::fabs(x) < 360.0f ? x : std::fmod(x, 360.0f); }

float wrap360(float a) {
    float r = mod360(a);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r = 0.0f; // fmod of a tiny negative can round up to 360
    return r + 0.0f;           // no negative zero
}

bool nearlySameRotation(const Quat& a, const Quat& b, float tolerance) {
    const Quat d = glm::dot(a, b) < 0.0f ? a + b : a - b;
    return std::abs(d.x) <= tolerance && std::abs(d.y) <= tolerance && std::abs(d.z) <= tolerance &&
           std::abs(d.w) <= tolerance;
}

float deltaAngle(float a, float b) {
    float d = mod360(b - a);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

float angleBetween(const Vec3& a, const Vec3& b) {
    const float la = glm::length(a), lb = glm::length(b);
    if (la < 1e-15f || lb < 1e-15f) return 0.0f;
    const float c = std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f);
    return std::acos(c) * kRadToDeg;
}

float signedAngle(const Vec3& a, const Vec3& b, const Vec3& axis) {
    const float u = angleBetween(a, b);
    const float s = glm::dot(axis, glm::cross(a, b));
    return s < 0 ? -u : u;
}

float moveTowardsAngle(float current, float target, float maxStep) {
    const float d = deltaAngle(current, target);
    if (std::abs(d) <= maxStep) return current + d;
    return current + sign(d) * maxStep;
}

Vec3 normalizeOrZero(const Vec3& v) {
    const float len = glm::length(v);
    return len > 1e-12f ? v / len : vec3::zero;
}

Vec3 projectOnPlane(const Vec3& v, const Vec3& normal) {
    const float n2 = glm::dot(normal, normal);
    if (n2 < 1e-20f) return v;
    return v - normal * (glm::dot(v, normal) / n2);
}

} // namespace platform
