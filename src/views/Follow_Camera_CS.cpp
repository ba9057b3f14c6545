/*
 * Trails the current tank with a smoothed camera. Each lateUpdate asks currentBody for the
 * transform to follow, builds the wanted position from its flattened heading, and moves there by a
 * share of the gap. currentBody caches tank and body, and clears placed when the tank changes so
 * that the next move is a jump.
 */
#include "views/Follow_Camera_CS.h"

#include "framework/MainBody_Setting_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Morvane::Drokka {

using namespace platform;

void Follow_Camera_CS::describe(TypeInfo<Follow_Camera_CS>& t) {
    t.field("Distance", &Follow_Camera_CS::Distance, "Behind the current tank's body. [Units: m]");
    t.field("Height", &Follow_Camera_CS::Height, "Above the body. [Units: m]");
    t.field("Look_Height", &Follow_Camera_CS::Look_Height, "Aim point above the body. [Units: m]");
    t.field("Follow_Rate", &Follow_Camera_CS::Follow_Rate, "Share of the gap closed per second; 0 snaps. [Units: 1/s]");
}

Transform* Follow_Camera_CS::currentBody() {
    Tank_ID_Control_CS* tank = lastTank.get();
    if (!tank || !tank->Is_Current) {
        // The current tank changed (or was removed): look for the new one.
        std::vector<Tank_ID_Control_CS*> tanks;
        scene().findObjectsOfType(tanks);
        auto it = std::find_if(tanks.begin(), tanks.end(), [](Tank_ID_Control_CS* t) { return t->Is_Current; });
        tank = it == tanks.end() ? nullptr : *it;
        lastTank = tank;
        lastBody = nullptr;
        // Forces a snap to the new tank rather than a long glide across the map. A respawn of the
        // same tank leaves placed set, so the camera eases over.
        placed = false;
    }
    if (!tank) return nullptr;
    // A respawn replaces the body, so look it up again whenever the old one is gone.
    if (!lastBody.get()) {
        auto* body = tank->gameObject().getComponentInChildren<MainBody_Setting_CS>();
        // A tank without a main body is followed by its own object, so lastBody is set before it
        // is used below.
        lastBody = body ? &body->gameObject() : &tank->gameObject();
    }
    return &lastBody.get()->transform();
}

void Follow_Camera_CS::lateUpdate() {
    Transform* body = currentBody();
    if (!body) return;
    Vec3 heading = body->forward();
    heading.y = 0;
    const float len = std::sqrt(heading.x * heading.x + heading.z * heading.z);
    // A body pointing straight up or down has almost no level heading; dividing by that length
    // would give a wild or invalid direction.
    heading = len > 1e-4f ? heading / len : vec3::forward;
    const Vec3 target = body->position();
    const Vec3 wanted = target - heading * Distance + Vec3(0, Height, 0);
    Transform& self = transform();
    const float dt = time().deltaTime;
    Vec3 pos = wanted;
    // At 4 per second and a 0.02 s frame, 8% of the gap closes. The cap at 1 stops a frame longer
    // than 0.25 s from overshooting.
    if (placed && Follow_Rate > 0) pos = self.position() + (wanted - self.position()) * std::min(1.0f, Follow_Rate * dt);
    placed = true;
    self.setPosition(pos);
    self.lookAt(target + Vec3(0, Look_Height, 0));
}

TANKS_REGISTER_COMPONENT(Follow_Camera_CS)

} // namespace Morvane::Drokka
