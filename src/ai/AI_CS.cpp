/*
 * Steers a computer-driven tank and decides when it fights. start copies the settings, finds the
 * eye and fills the waypoint list, and the later steps rely on that. Each update runs the timed
 * Search, then one of the patrol, follow or chase modes, and each mode ends up in Auto_Drive,
 * which turns a goal point into Speed_Order and Turn_Order. Set_Target only nominates a target;
 * Search locks it by raising Action_Type to 1 once it is seen. Lost_Target is the common way back
 * to 0, and the two countdowns it zeroes make the next search or destination due at once.
 */
#include "ai/AI_CS.h"

#include "ai/AI_Hand_CS.h"
#include "framework/MainBody_Setting_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "gunnery/Particle_Control_CS.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/nav/NavObstacle.h"
#include "platform/nav/NavPathFinder.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Minimap.h"
#include "scenario/Event_Controller_CS.h"
#include "scenario/UI_AIState_Control_CS.h"

#include <cmath>
#include <sstream>

namespace Morvane::Drokka {

using namespace platform;

namespace {

std::string describePoint(const Vec3& p) {
    std::ostringstream s;
    s << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return s.str();
}

} // namespace

// The string names stand apart from the members they bind: renaming a member leaves its string as
// it was, and whatever looks it up by that string goes on using the old one.
void AI_CS::describe(TypeInfo<AI_CS>& t) {
    t.field("wayPointPack", &AI_CS::wayPointPack, "Setting: the patrol waypoints' parent.");
    t.field("patrolType", &AI_CS::patrolType, "Setting: 0 in order, 1 random.");
    t.field("followTarget", &AI_CS::followTarget, "Setting: a friendly tank to follow.");
    t.field("No_Attack", &AI_CS::No_Attack, "Setting: never handed a target.");
    t.field("Visibility_Radius", &AI_CS::Visibility_Radius, "Setting: sight range. [Units: m]");
    t.field("approachDistance", &AI_CS::approachDistance, "Setting: the tank stops approaching inside this. [Units: m]");
    t.field("OpenFire_Distance", &AI_CS::OpenFire_Distance, "Setting: the gun fires inside this. [Units: m]");
    t.field("lostCount", &AI_CS::lostCount, "Setting: start of the lost countdown.");
    t.field("faceEnemy", &AI_CS::faceEnemy, "Setting: turn the hull to the target while approaching.");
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
    t.field("thisTransform", &AI_CS::thisTransform, "Working: the AI object.");
    t.field("mainTransform", &AI_CS::mainTransform, "Working: the main body.");
    t.field("thisAgent", &AI_CS::thisAgent, "Working: the path finder.");
    t.field("initialPos", &AI_CS::initialPos, "Working: the AI object's local position at start.");
    t.field("wayPoints", &AI_CS::wayPoints, "Working: the waypoint positions.");
    t.field("lookPos", &AI_CS::lookPos, "Working: the point faced while staying.");
    t.field("followTransform", &AI_CS::followTransform, "Working: the followed tank's body.");
    t.field("followDist", &AI_CS::followDist, "Working: the follow distance. [Units: m]");
    t.field("targetTransform", &AI_CS::targetTransform, "Working: the target's main body.");
    t.field("Losing_Count", &AI_CS::Losing_Count, "Published: the lost countdown.");
    t.field("nextWayPoint", &AI_CS::nextWayPoint, "Working: the current waypoint.");
    t.field("wayPointStep", &AI_CS::wayPointStep, "Working.");
    t.field("searchingCount", &AI_CS::searchingCount, "Working: time to the next search. [Units: s]");
    t.field("setDestCount", &AI_CS::setDestCount, "Working: time to the next destination. [Units: s]");
    t.field("isStaying", &AI_CS::isStaying, "Working: the tank holds its place.");
    t.field("obstacleFlag", &AI_CS::obstacleFlag, "Working: an escape obstacle was placed lately.");
    t.field("layerMask", &AI_CS::layerMask, "Working: the sight rays' layers.");
    t.field("handScript", &AI_CS::handScript, "Working: the hand.");
    t.handler("MainBodyBroken_Linkage", &AI_CS::MainBodyBroken_Linkage);
    t.method("Change_AI_Settings", &AI_CS::Change_AI_Settings);
    t.method("Escape_Stuck", &AI_CS::Escape_Stuck);
    t.routine("Obstacle_Timer", &AI_CS::Obstacle_Timer);
}

std::string AI_CS::topmostName() const { return gameObject().topmost().name(); }

// Start-up ------------------------------------------------------------------------------------------

void AI_CS::start() {
    thisTransform.reset(&gameObject());
    // The main body is taken to be the direct parent. Get_AI and the lock-on messages are
    // broadcast from there, so this object has to sit right under the body.
    mainTransform.reset(gameObject().parent());
    // Comes before the rest of start, which already reads the waypoint pack, the leader, the state
    // text and the tank name.
    Variables_Settings();
    // An eye set by hand wins over the child search.
    if (Eye_Transform) eyeObject = Eye_Transform;
    else if (Transform* eye = transform().find("AI_Eye")) eyeObject.reset(&eye->gameObject());
    // No sight ray can start without an eye, so the component is taken out; update returns early
    // while that removal is pending.
    if (!eyeObject) {
        log::error("'AI_Eye' can not be found. " + topmostName());
        scene().remove(*this);
    }
    handScript.reset(gameObject().getComponentInChildren<AI_Hand_CS>(true));
    // The rest position on the body. update and RayCast_Check put the object back here before they
    // measure or look, so a push from outside does not shift the results.
    initialPos = transform().localPosition();
    thisAgent.reset(gameObject().getComponent<NavPathFinder>());
    // Only a warning: Auto_Drive needs the path finder for path corners alone, so without one the
    // tank can still turn towards a target or lookPos.
    if (!thisAgent)
        log::warning("'" + gameObject().path() + "': AI_CS finds no NavPathFinder on its object; the tank cannot drive to "
                     "its waypoints, its leader or its target.");
    // The fallback name is filled in before the display is handed this AI.
    if (GameObject* text = aiStateText.get()) {
        if (Tank_Name.empty()) Tank_Name = topmostName();
        // The state display is handed this AI directly; it is added when the text has none.
        auto* display = text->getComponent<UI_AIState_Control_CS>();
        if (!display) display = text->addComponent<UI_AIState_Control_CS>();
        display->Get_AI(this);
    }
    // Has to precede Update_Next_WayPoint, which gives up on an empty list.
    Set_WayPoint();
    if (followTarget) resolveFollowTransform();
    else Update_Next_WayPoint();
    // Sent last, so that receivers get an AI whose settings, waypoints and path finder are already
    // in place.
    if (GameObject* body = mainTransform.get())
        scene().broadcastMessage(*body, "Get_AI", static_cast<Component*>(this));
}

// Settings come from one source: an overriding event, else the tank's ID component, else the
// values already on this component. They are copied, so a later change at the source does not
// reach the AI by itself; Change_AI_Settings is the way to switch them in play.
void AI_CS::Variables_Settings() {
    // A tank under a level event takes the event's settings when the event says so.
    const auto* event = gameObject().getComponentInParent<Event_Controller_CS>(true);
    if (event && event->OverWrite_Flag) {
        wayPointPack = event->WayPoint_Pack;
        patrolType = event->Patrol_Type;
        followTarget = event->Follow_Target;
        No_Attack = event->No_Attack;
        Visibility_Radius = event->Visibility_Radius;
        approachDistance = event->Approach_Distance;
        OpenFire_Distance = event->OpenFire_Distance;
        lostCount = event->Lost_Count;
        faceEnemy = event->Face_Enemy;
        faceOffestAngle = event->Face_Offest_Angle;
        aiStateText = event->AI_State_Text;
        Tank_Name = event->Tank_Name;
        return;
    }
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
}

// Rebuilds the list from the pack's children in child order. Positions are copied, so a waypoint
// moved afterwards counts only after another call. The list holds at least one point when this
// returns.
void AI_CS::Set_WayPoint() {
    wayPoints.clear();
    GameObject* pack = wayPointPack.get();
    const int count = pack ? pack->transform().childCount() : 0;
    if (count > 0) {
        for (int i = 0; i < count; ++i) wayPoints.push_back(pack->transform().child(i)->position());
    } else {
        if (pack)
            log::warning("'" + topmostName() + "': the waypoint pack '" + pack->path() +
                         "' has no waypoints; the tank guards its place.");
        // Without waypoints the tank guards the place where it stands.
        wayPoints.push_back(transform().position());
    }
    // A point 100 m ahead of the first waypoint along the present heading, so a guarding tank
    // keeps roughly the direction it started with. Standing 5 m to the side of the waypoint
    // changes the bearing by only about 3 degrees.
    lookPos = wayPoints[0] + transform().forward() * 100.0f;
    // -1 matches no index, so the first unreachable point of the new list is reported even if its
    // number was reported before.
    unreachableWayPoint = -1;
}

// Waypoints -----------------------------------------------------------------------------------------

void AI_CS::Update_Next_WayPoint() {
    const int count = static_cast<int>(wayPoints.size());
    if (count == 0) return;
    // In order, wrapping at both ends: from -1 with step 1 and three waypoints the index runs 0,
    // 1, 2, 0; with step -1 it would go from 0 to 2.
    if (patrolType == 0) {
        nextWayPoint += wayPointStep;
        if (nextWayPoint >= count) nextWayPoint = 0;
        else if (nextWayPoint < 0) nextWayPoint = count - 1;
    } else if (patrolType == 1) {
        // Nothing here rules out drawing the current waypoint again.
        nextWayPoint = engine().random().range(0, count);
    }
    // Any other type keeps the current waypoint; a tank that never chose one starts at the first.
    if (nextWayPoint < 0 || nextWayPoint >= count) nextWayPoint = 0;
    setDestination(wayPoints[static_cast<size_t>(nextWayPoint)]);
}

// Sends the tank back to the waypoint it was heading for, without advancing as
// Update_Next_WayPoint does. Only a tank that has not chosen one yet gets its first here.
void AI_CS::destinationToWayPoint() {
    if (nextWayPoint < 0) Update_Next_WayPoint();
    else if (nextWayPoint < static_cast<int>(wayPoints.size())) setDestination(wayPoints[static_cast<size_t>(nextWayPoint)]);
}

void AI_CS::setDestination(const Vec3& destination) {
    if (NavPathFinder* agent = thisAgent.get()) agent->setDestination(destination);
}

// The frame -----------------------------------------------------------------------------------------

void AI_CS::update() {
    if (removalPending()) return;
    // The AI object keeps its place on the body, whatever moved it.
    transform().setLocalPose(initialPos, identityQuat());
    // Runs before a mode is chosen, so Chase_Mode works with the distance just measured and a
    // target dropped by Search is not chased in the same frame. Lost_Target leaves the count at 0,
    // so a newly set target is looked for on the next frame in which time passes, and after that
    // about once a second.
    if (targetTransform) {
        searchingCount -= time().deltaTime;
        if (searchingCount < 0.0f) {
            searchingCount = 1.0f;
            Search();
        }
    }
    // A locked target outranks the leader, and the leader outranks the patrol. A target that was
    // set but not yet seen leaves Action_Type at 0, so the tank carries on with its route
    // meanwhile.
    if (Action_Type == 1) {
        if (targetTransform) Chase_Mode();
        else Lost_Target(); // the target vanished
    } else if (followTarget) {
        Follow_Mode();
    } else {
        WayPoint_Mode();
    }
    // Stays after the modes, since Auto_Drive writes Speed_Order and would undo it. Turn_Order is
    // left alone, so the tank can still turn while the hand is working.
    if (AI_Hand_CS* hand = handScript.get(); hand && hand->Is_Working) Speed_Order = 0.0f;
}

// The offset follows the body's own up axis, so on a slope the point leans with the tank.
Vec3 AI_CS::aimPoint(GameObject& body, float upperOffset) const {
    return body.transform().position() + body.transform().up() * upperOffset;
}

// One ray from the eye to the aim point, no longer than Visibility_Radius. It must hit something:
// a ray that meets nothing counts as not seen. Topmost objects are compared, so a hit on any part
// of the target's hierarchy will do.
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

void AI_CS::Search() {
    GameObject* body = targetTransform.get();
    if (!body) return;
    // Updated even when the target turns out to be hidden, because Chase_Mode compares it with
    // approachDistance.
    Target_Distance = glm::distance(eyeObject ? eyeObject->transform().position() : transform().position(),
                                    aimPoint(*body, AI_Upper_Offset));
    // A target tagged this way is dropped at once, without the lost countdown.
    if (body->topmost().compareTag("Finish")) {
        Lost_Target();
        return;
    }
    // The cheap distance test comes first and spares the ray for targets out of range.
    if (Target_Distance < Visibility_Radius && sees(*body, AI_Upper_Offset)) {
        Detect_Flag = true;
        if (Action_Type == 1) {
            // Each sighting refills the countdown, so only an unbroken run of failed searches
            // loses the target.
            Losing_Count = lostCount;
        } else {
            // First sight. The zeroed count makes Chase_Mode set its destination in this same
            // frame, and clearing isStaying releases a tank that was holding its place. The
            // lock-on message goes out on this change only, not on later sightings.
            Action_Type = 1;
            setDestCount = 0.0f;
            isStaying = false;
            if (GameObject* main = mainTransform.get()) scene().broadcastMessage(*main, "AI_Set_Lock_On", body);
        }
        return;
    }
    Detect_Flag = false;
    if (Action_Type == 1) {
        // Takes off the second between searches plus the current frame. With lostCount 5 and
        // frames of 0.02 s the count runs 3.98, 2.96, 1.94, 0.92, -0.10, so the fifth failed
        // search loses the target. A target not yet locked does not count down.
        Losing_Count -= 1.0f + time().deltaTime;
        if (Losing_Count < 0.0f) Lost_Target();
    }
}

// Tests a candidate without making it the target; target fields and countdowns stay untouched. It
// may be called between updates, hence the restored position. A body without settings is aimed at
// 1.5 m above its origin.
bool AI_CS::RayCast_Check(const TankPropPtr& target) {
    transform().setLocalPosition(initialPos);
    GameObject* body = target ? target->bodyTransform.get() : nullptr;
    if (!body) return false;
    const MainBody_Setting_CS* settings = target->bodyScript.get();
    return sees(*body, settings ? settings->AI_Upper_Offset : 1.5f);
}

void AI_CS::Set_Target(const TankPropPtr& target) {
    GameObject* body = target ? target->bodyTransform.get() : nullptr;
    // Handing over the present target again changes nothing, so a running chase keeps its lock and
    // countdown.
    if (!body || body == targetTransform.get()) return;
    // Must come before the new target is stored, because it clears targetTransform. It also
    // returns Action_Type to 0, so the chase waits until Search sees the new target.
    Lost_Target();
    targetTransform.reset(body);
    Target_Root_Transform.reset(&body->topmost());
    if (const MainBody_Setting_CS* settings = target->bodyScript.get()) {
        AI_Upper_Offset = settings->AI_Upper_Offset;
        AI_Lower_Offset = settings->AI_Lower_Offset;
    }
}

// The one reset for a target that vanished, was tagged out, stayed hidden too long or is being
// replaced, and for changed settings. It leaves the target fields empty, both timers due and the
// lost countdown full.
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
    // The patrol resumes where it was; the waypoint does not advance.
    if (!followTarget) destinationToWayPoint();
}

// Movement modes ------------------------------------------------------------------------------------

void AI_CS::WayPoint_Mode() {
    if (wayPoints.empty()) return;
    if (nextWayPoint < 0) Update_Next_WayPoint(); // a follower whose leader is gone
    const Vec3 here = transform().position();
    const Vec3& current = wayPoints[static_cast<size_t>(nextWayPoint)];
    // Asked again each frame while the status is Invalid, but the warning is repeated only when
    // the waypoint differs from the last one reported. The patrol does not skip such a point here;
    // Escape_Stuck can move it on.
    if (NavPathFinder* agent = thisAgent.get(); agent && agent->status() == NavPathStatus::Invalid) {
        agent->clearPath();
        if (!agent->setDestination(current) && unreachableWayPoint != nextWayPoint) {
            unreachableWayPoint = nextWayPoint;
            log::warning("'" + topmostName() + "': AI_CS finds no path to waypoint " + std::to_string(nextWayPoint) +
                         " at " + describePoint(current) +
                         "; the waypoint or the tank is off the navigation mesh. It keeps asking.");
        }
    }
    // A lone waypoint is a guard post: isStaying is worked out anew each frame, so a tank pushed
    // out of the radius drives back. With two or more, reaching one selects the next.
    if (wayPoints.size() < 2) isStaying = glm::distance(here, wayPoints[0]) < WayPoint_Radius;
    else if (glm::distance(here, current) < WayPoint_Radius) Update_Next_WayPoint();
    Auto_Drive();
}

// Looks for the Rigidbody inside the leader's hierarchy and follows the object that carries it.
// Returns false when there is none, and Follow_Mode then tries again on the next frame.
bool AI_CS::resolveFollowTransform() {
    GameObject* target = followTarget.get();
    Rigidbody* body = target ? target->getComponentInChildren<Rigidbody>(true) : nullptr;
    followTransform.reset(body ? &body->gameObject() : nullptr);
    if (body) {
        followErrorSaid = false;
        return true;
    }
    // Said once for each time the leader is looked for in vain, not every frame it is missing.
    if (!followErrorSaid)
        log::error("'Follow Target' has no rigidbody. AI cannot follow the target tank. " + topmostName());
    followErrorSaid = true;
    return false;
}

void AI_CS::Follow_Mode() {
    if (!followTransform && !resolveFollowTransform()) return;
    Transform& leader = followTransform->transform();
    // The leader moves, so its position is sent to the path finder afresh about every 2 s.
    setDestCount -= time().deltaTime;
    if (setDestCount < 0.0f) {
        setDestination(leader.position());
        setDestCount = 2.0f;
    }
    // Steers with the isStaying of the previous frame. The distance bands below come after it
    // because they lower the Speed_Order it has just written.
    Auto_Drive();
    const float d = glm::distance(transform().position(), leader.position());
    const float f = followDist;
    // Two limits keep the follower from stopping and starting at one distance. With followDist 10
    // it halts once nearer than 10 m and sets off again only at 15 m or more.
    if (isStaying) {
        if (d >= f + 5.0f) {
            isStaying = false;
            return;
        }
    } else if (d < f) {
        isStaying = true;
    } else {
        // Between the two bands the follower closes in slowly: 0.1 of full speed at F, 0.6 just short of F + 5.
        if (d < f + 5.0f) Speed_Order = std::min(Speed_Order, lerp(0.0f, Max_Speed_Rate, (d - (f - 1.0f)) / 10.0f));
        return;
    }
    // Standing by the leader, the follower turns to the leader's heading.
    lookPos = leader.position() + leader.forward() * 250.0f;
}

void AI_CS::Chase_Mode() {
    GameObject* body = targetTransform.get();
    if (!body) return;
    // The route to the target is renewed about every 5 s; in between the tank drives to where the
    // target was.
    setDestCount -= time().deltaTime;
    if (setDestCount < 0.0f) {
        setDestination(body->transform().position());
        setDestCount = 5.0f;
    }
    // Being near is not enough to stop: without Can_Aim the tank keeps driving to find a shot. An
    // infinite approachDistance waives that, so the tank halts at any distance. Set before
    // Auto_Drive, which reads the flag in the same frame.
    Approach_Flag = Target_Distance < approachDistance && (Can_Aim || std::isinf(approachDistance));
    Auto_Drive();
}

// Steering ------------------------------------------------------------------------------------------

void AI_CS::Auto_Drive() {
    // Picks the goal: the target while approaching with faceEnemy set, lookPos while staying,
    // otherwise the next path corner. With faceEnemy off, an approaching tank still turns along
    // its path but gets no forward speed.
    const bool facing = Approach_Flag && faceEnemy && targetTransform;
    Vec3 goal;
    if (facing) {
        goal = targetTransform->transform().position();
    } else if (isStaying) {
        goal = lookPos;
    } else {
        NavPathFinder* agent = thisAgent.get();
        if (!agent) return;
        const std::vector<Vec3>& corners = agent->corners();
        // No path yet, or already there: the previous orders stay in force.
        if (corners.size() < 2) return;
        // The second corner is the next point to drive to.
        goal = corners[1];
    }
    const Vec3 local = transform().inverseTransformPoint(goal);
    const float side = sign(local.x);
    // Signed bearing in the tank's own frame, positive to the right. Local height is dropped, so a
    // goal above or below does not widen the angle.
    float angle = angleBetween(vec3::forward, Vec3(local.x, 0.0f, local.z)) * side;
    // Holds the target off the bow by the offset, on whichever side it already is. With 30
    // degrees, a target at 40 right gives 10 and one at 40 left gives -10; at 20 right it gives
    // -10, and the hull turns away until the offset is reached.
    if (facing) angle -= faceOffestAngle * side;
    const float s = sign(angle);
    const float a = std::fabs(angle);
    const float d = glm::distance(transform().position(), goal);
    // Bearings up to Min_Turn_Angle count as straight ahead, which keeps the hull from swinging
    // about the goal.
    if (a > Min_Turn_Angle) {
        // Turning grows with the angle and eats into forward speed. With turn rates 0.1 to 1,
        // Pivot_Turn_Angle 60 and a bearing of 30, the turn is 0.55, which leaves 0.45 of a
        // Max_Speed_Rate of 1.
        Turn_Order = s * lerp(Min_Turn_Rate, Max_Turn_Rate, a / Pivot_Turn_Angle);
        const float v = Approach_Flag || isStaying ? 0.0f : clamp(Max_Speed_Rate - std::fabs(Turn_Order), 0.0f, Max_Speed_Rate);
        Speed_Order = v;
        // In a sharp turn both orders are scaled down. The speed is still based on the turn before
        // Slow_Turn_Rate was applied, so easing the turn does not give speed back.
        if (a > Slow_Turn_Angle) {
            Speed_Order = v * Min_Speed_Rate;
            Turn_Order *= Slow_Turn_Rate;
            Slow_Turn_Flag = true;
        } else {
            Slow_Turn_Flag = false;
        }
        // Slower within 10 m of the goal.
        Speed_Order *= lerp(Min_Speed_Rate, 1.0f, d / 10.0f);
        return;
    }
    Turn_Order = 0.0f;
    Slow_Turn_Flag = false;
    if (Approach_Flag || isStaying) {
        Speed_Order = 0.0f;
        return;
    }
    // Full speed from 50 m away, Min_Speed_Rate at the goal.
    Speed_Order = lerp(Min_Speed_Rate, Max_Speed_Rate, d / 50.0f);
}

// Getting unstuck -----------------------------------------------------------------------------------

void AI_CS::Escape_Stuck() {
    if (followTarget) return; // a follower only waits
    // One drawn value places an obstacle; on the others a tank without a locked target moves on to
    // another waypoint, and a chasing one keeps its route.
    if (!obstacleFlag && engine().random().range(0, 3) == 0) {
        obstacleFlag = true;
        // A short-lived carve where the hand is, so that paths made meanwhile go round that spot.
        GameObject& obstacle = scene().createObject("Obstacle_Object");
        // Without a hand the tank's own position is used.
        const Vec3 at = handScript ? handScript->transform().position() : transform().position();
        obstacle.transform().setPose(at, transform().rotation() * angleAxis(45.0f, vec3::up));
        obstacle.addComponent<NavObstacle>()->Carve = true;
        obstacle.addComponent<Delete_Timer_CS>()->Count = 2.0f;
        // The flag outlasts the obstacle: the carve's timer is set to 2 s, but no new one is
        // placed for 20 s, and calls in that time can only change the waypoint.
        startRoutine(Obstacle_Timer());
        return;
    }
    if (Action_Type == 0) Update_Next_WayPoint();
}

Routine AI_CS::Obstacle_Timer() {
    co_await waitSeconds(20.0f);
    obstacleFlag = false;
}

// Settings changes and death ------------------------------------------------------------------------

void AI_CS::Change_AI_Settings(Event_Controller_CS* event) {
    if (!event) return;
    wayPointPack = event->New_WayPoint_Pack;
    patrolType = event->New_Patrol_Type;
    followTarget = event->New_Follow_Target;
    No_Attack = event->New_No_Attack;
    Visibility_Radius = event->New_Visibility_Radius;
    approachDistance = event->New_Approach_Distance;
    OpenFire_Distance = event->New_OpenFire_Distance;
    lostCount = event->New_Lost_Count;
    faceEnemy = event->New_Face_Enemy;
    faceOffestAngle = event->New_Face_Offest_Angle;
    // Needs the new pack, so it follows the copying above.
    Set_WayPoint();
    followTransform.reset();
    // A new leader without a rigidbody is reported again.
    followErrorSaid = false;
    if (followTarget) {
        resolveFollowTransform();
    } else {
        // From -1 with step 1 an ordered patrol starts at the first point of the new list.
        nextWayPoint = -1;
        wayPointStep = 1;
        Update_Next_WayPoint();
    }
    Action_Type = 0;
    // Drops the present target and refills the countdown from the new lostCount. It does not
    // advance the patrol, so the waypoint just chosen stands.
    Lost_Target();
}

void AI_CS::MainBodyBroken_Linkage() {
    if (GameObject* text = aiStateText.get()) scene().sendMessage(*text, "Dead");
    // In the campaign and the endless waves the wreck leaves the minimap at once; other modes keep it.
    const int endless = engine().store().getInt("endless", 0);
    if (endless == 0 || endless == 1) {
        // The marker is looked for on the parent of the object that holds the tank's ID component;
        // if any link is absent, nothing is removed.
        const auto* id = gameObject().getComponentInParent<Tank_ID_Control_CS>(true);
        GameObject* holder = id ? id->gameObject().parent() : nullptr;
        if (MinimapMarker* marker = holder ? holder->getComponent<MinimapMarker>() : nullptr) marker->removeMarker();
    }
    // Removes the whole AI object, not just this component, and comes last because the marker
    // search climbs from it.
    scene().remove(gameObject());
}

TANKS_REGISTER_COMPONENT(AI_CS)

} // namespace Morvane::Drokka
