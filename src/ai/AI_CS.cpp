#include "ai/AI_CS.h"

#include "framework/MainBody_Setting_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/core/Scene.h"
#include "platform/nav/NavPathFinder.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsWorld.h"

namespace Morvane::Drokka {

using namespace platform;

void AI_CS::describe(TypeInfo<AI_CS>& t) {
    t.field("wayPointPack", &AI_CS::wayPointPack, "Setting: the patrol waypoints' parent.");
    t.field("patrolType", &AI_CS::patrolType, "Setting: 0 in order, 1 random.");
    t.field("followTarget", &AI_CS::followTarget, "Setting: a friendly tank to follow.");
    t.field("No_Attack", &AI_CS::No_Attack, "Setting: never handed a target.");
    t.field("Visibility_Radius", &AI_CS::Visibility_Radius, "Setting: sight range. [Units: m]");
    t.field("approachDistance", &AI_CS::approachDistance, "Setting. [Units: m]");
    t.field("OpenFire_Distance", &AI_CS::OpenFire_Distance, "Setting. [Units: m]");
    t.field("lostCount", &AI_CS::lostCount, "Setting: start of the lost countdown.");
    t.field("faceEnemy", &AI_CS::faceEnemy, "Setting.");
    t.field("faceOffestAngle", &AI_CS::faceOffestAngle, "Setting. [Units: degrees]");
    t.field("aiStateText", &AI_CS::aiStateText, "Setting: the state text.");
    t.field("Tank_Name", &AI_CS::Tank_Name, "Setting: the name in the state text.");
    t.field("Eye_Transform", &AI_CS::Eye_Transform, "The eye; unset: the child named AI_Eye.");
    t.field("WayPoint_Radius", &AI_CS::WayPoint_Radius, "A waypoint is reached inside this. [Units: m]");
    t.field("Min_Turn_Angle", &AI_CS::Min_Turn_Angle, "[Units: degrees]");
    t.field("Pivot_Turn_Angle", &AI_CS::Pivot_Turn_Angle, "[Units: degrees]");
    t.field("Slow_Turn_Angle", &AI_CS::Slow_Turn_Angle, "[Units: degrees]");
    t.field("Slow_Turn_Rate", &AI_CS::Slow_Turn_Rate, "");
    t.field("Min_Turn_Rate", &AI_CS::Min_Turn_Rate, "");
    t.field("Max_Turn_Rate", &AI_CS::Max_Turn_Rate, "");
    t.field("Min_Speed_Rate", &AI_CS::Min_Speed_Rate, "");
    t.field("Max_Speed_Rate", &AI_CS::Max_Speed_Rate, "");
    t.field("Stuck_Count", &AI_CS::Stuck_Count, "[Units: s]");
    t.field("Direct_Fire", &AI_CS::Direct_Fire, "The gun checks its own line of fire.");
    t.field("Fire_Angle", &AI_CS::Fire_Angle, "Aim tolerance of turret and gun. [Units: degrees]");
    t.field("Fire_Count", &AI_CS::Fire_Count, "Aiming time before a shot. [Units: s]");
    t.field("Bullet_Type", &AI_CS::Bullet_Type, "0 armour-piercing, 1 high-explosive.");
    t.field("Speed_Order", &AI_CS::Speed_Order, "Published: forward order.");
    t.field("Turn_Order", &AI_CS::Turn_Order, "Published: turn order, positive right.");
    t.field("Target_Root_Transform", &AI_CS::Target_Root_Transform, "Published: the target's topmost object.");
    t.field("Target_Distance", &AI_CS::Target_Distance, "Published: eye to aim point. [Units: m]");
    t.field("Detect_Flag", &AI_CS::Detect_Flag, "Published: the last search saw the target.");
    t.field("Approach_Flag", &AI_CS::Approach_Flag, "Published.");
    t.field("AI_Upper_Offset", &AI_CS::AI_Upper_Offset, "Copied from the target. [Units: m]");
    t.field("AI_Lower_Offset", &AI_CS::AI_Lower_Offset, "Copied from the target. [Units: m]");
    t.field("Can_Aim", &AI_CS::Can_Aim, "Written by the firing cycle.");
    t.field("Slow_Turn_Flag", &AI_CS::Slow_Turn_Flag, "Published.");
    t.field("Action_Type", &AI_CS::Action_Type, "0 Search, 1 target locked.");
    t.field("Losing_Count", &AI_CS::Losing_Count, "Published: the lost countdown.");
}

void AI_CS::start() {
    mainTransform.reset(gameObject().parent());
    // FIXME: an enclosing event with OverWrite_Flag becomes the source once level events exist.
    if (const auto* id = gameObject().getComponentInParent<Tank_ID_Control_CS>(true)) {
        wayPointPack = id->WayPoint_Pack;
        patrolType = id->Patrol_Type;
        followTarget = id->Follow_Target;
        No_Attack = id->No_Attack;
        Visibility_Radius = id->Visibility_Radius;
        approachDistance = id->Approach_Distance;
        OpenFire_Distance = id->OpenFire_Distance;
        lostCount = id->Lost_Count;
        faceEnemy = id->Face_Enemy;
        faceOffestAngle = id->Face_Offest_Angle;
        aiStateText = id->AI_State_Text;
        Tank_Name = id->Tank_Name;
    }
    if (Eye_Transform) eyeObject = Eye_Transform;
    else if (Transform* eye = transform().find("AI_Eye")) eyeObject.reset(&eye->gameObject());
    if (!eyeObject) {
        log::error("'AI_Eye' can not be found. " + gameObject().topmost().name());
        scene().remove(*this);
    }
    initialPos = transform().localPosition();
    thisAgent.reset(gameObject().getComponent<NavPathFinder>());
    // FIXME: the state text, the waypoints and the first destination come with patrolling.
    if (GameObject* body = mainTransform.get())
        scene().broadcastMessage(*body, "Get_AI", static_cast<Component*>(this));
}

void AI_CS::update() {
    if (removalPending()) return;
    transform().setLocalPose(initialPos, identityQuat());
    if (GameObject* body = targetTransform.get()) {
        searchingCount -= time().deltaTime;
        if (searchingCount < 0.0f) {
            searchingCount = 1.0f;
            // A search: is the held target still there, and can the eye see it?
            Target_Distance = glm::distance(eyeObject ? eyeObject->transform().position() : transform().position(),
                                            aimPoint(*body, AI_Upper_Offset));
            if (body->topmost().compareTag("Finish")) {
                Lost_Target();
            } else if (Target_Distance < Visibility_Radius && sees(*body, AI_Upper_Offset)) {
                Detect_Flag = true;
                if (Action_Type == 1) {
                    Losing_Count = lostCount;
                } else {
                    Action_Type = 1;
                    setDestCount = 0.0f;
                    isStaying = false;
                    if (GameObject* main = mainTransform.get()) scene().broadcastMessage(*main, "AI_Set_Lock_On", body);
                }
            } else {
                Detect_Flag = false;
                if (Action_Type == 1) {
                    Losing_Count -= 1.0f + time().deltaTime;
                    if (Losing_Count < 0.0f) Lost_Target();
                }
            }
        }
    } else if (Action_Type == 1) {
        Lost_Target(); // the target vanished
    }
    // FIXME: the waypoint, follow and chase modes and the steering come with the rest of the driver.
}

Vec3 AI_CS::aimPoint(GameObject& body, float upperOffset) const {
    return body.transform().position() + body.transform().up() * upperOffset;
}

bool AI_CS::sees(GameObject& body, float upperOffset) {
    PhysicsWorld* physics = scene().system<PhysicsWorld>();
    GameObject* eyeObj = eyeObject.get();
    if (!physics || !eyeObj) return false;
    const Vec3 from = eyeObj->transform().position();
    const Vec3 to = aimPoint(body, upperOffset);
    RaycastHit hit;
    if (!physics->raycast(from, to - from, Visibility_Radius, layerMask, hit) || !hit.gameObject) return false;
    // Anything but the target itself in between (terrain, other tanks) blocks the sight.
    return &hit.gameObject->topmost() == &body.topmost();
}

bool AI_CS::RayCast_Check(const TankPropPtr& target) {
    transform().setLocalPosition(initialPos);
    GameObject* body = target ? target->bodyTransform.get() : nullptr;
    if (!body) return false;
    const MainBody_Setting_CS* settings = target->bodyScript.get();
    return sees(*body, settings ? settings->AI_Upper_Offset : 1.5f);
}

void AI_CS::Set_Target(const TankPropPtr& target) {
    GameObject* body = target ? target->bodyTransform.get() : nullptr;
    if (!body || body == targetTransform.get()) return;
    Lost_Target();
    targetTransform.reset(body);
    Target_Root_Transform.reset(&body->topmost());
    if (const MainBody_Setting_CS* settings = target->bodyScript.get()) {
        AI_Upper_Offset = settings->AI_Upper_Offset;
        AI_Lower_Offset = settings->AI_Lower_Offset;
    }
}

void AI_CS::Lost_Target() {
    Action_Type = 0;
    searchingCount = 0.0f;
    setDestCount = 0.0f;
    targetTransform.reset();
    Target_Root_Transform.reset();
    Detect_Flag = false;
    Approach_Flag = false;
    isStaying = false;
    Losing_Count = lostCount;
    if (GameObject* main = mainTransform.get()) scene().broadcastMessage(*main, "AI_Reset_Lock_On");
    // FIXME: the path finder goes back to the current waypoint once patrolling exists.
}

TANKS_REGISTER_COMPONENT(AI_CS)

} // namespace Morvane::Drokka
