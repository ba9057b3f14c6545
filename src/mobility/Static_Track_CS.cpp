/*
 * Makes a closed loop of separate pieces look like a running track without simulating it. The same
 * component serves as the parent of both sides and as each single piece, told apart by Type. In
 * its update the parent turns the spin of one reference wheel per side into a rate from 0 to 1,
 * and in its late update each piece slides by that share from its own rest pose towards that of
 * the piece behind it. While the main body is hidden the pieces can drop out of the late updates,
 * and the parent wakes them when it is visible again. When a piece breaks, its side gets rigid
 * bodies and hinges, and the pieces then leave the track.
 */
#include "mobility/Static_Track_CS.h"

#include "framework/MainBody_Setting_CS.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"

#include <cmath>
#include <vector>

namespace Morvane::Drokka {

using namespace platform;

float localSpinAngle(const Transform& t) { return toEulerYaw(t.localRotation()); }

// The width is in the mesh's own units, without the object's scale. With no mesh or no bounds it
// is 0, which leaves Radius_Offset alone as the running radius.
float meshHalfWidthX(const GameObject& o) {
    const auto* mesh = o.getComponent<MeshRenderer>();
    Vec3 lo, hi;
    if (!mesh || !mesh->localBounds(lo, hi)) return 0.0f;
    return (hi.x - lo.x) * 0.5f;
}

namespace {

// A piece lies rolled a quarter turn back and turns about its own y alone.
const YawTurn kPieceTurn(0.0f, 270.0f);

// Looks up the path "parent/name" below root. An empty name ends the search early, so fields left
// blank give null and no malformed path.
GameObject* findBelow(GameObject* root, const std::string& parentName, const std::string& name) {
    if (!root || parentName.empty() || name.empty()) return nullptr;
    Transform* t = root->transform().find(parentName + "/" + name);
    return t ? &t->gameObject() : nullptr;
}

} // namespace

void Static_Track_CS::describe(TypeInfo<Static_Track_CS>& t) {
    t.field("Type", &Static_Track_CS::Type, "9 parent; 0 plain piece; 1 anchored piece; 2 dynamic piece.");
    t.field("Front_Transform", &Static_Track_CS::Front_Transform, "Piece: the next piece of the same side's loop.");
    t.field("Rear_Transform", &Static_Track_CS::Rear_Transform, "Piece: the previous piece, which this one moves towards.");
    t.field("Anchor_Name", &Static_Track_CS::Anchor_Name, "Anchored piece: the name of the road wheel it rests on.");
    t.field("Anchor_Parent_Name", &Static_Track_CS::Anchor_Parent_Name,
            "Anchored piece: the name of the road wheel's parent below the main body.");
    t.field("Anchor_Transform", &Static_Track_CS::Anchor_Transform, "Anchored piece: the road wheel (else found by the names).");
    t.field("Reference_L", &Static_Track_CS::Reference_L, "Parent: the physical reference wheel of the left side.");
    t.field("Reference_R", &Static_Track_CS::Reference_R, "Parent: the physical reference wheel of the right side.");
    t.field("Reference_Name_L", &Static_Track_CS::Reference_Name_L, "Parent: name of the left reference wheel.");
    t.field("Reference_Name_R", &Static_Track_CS::Reference_Name_R, "Parent: name of the right reference wheel.");
    t.field("Reference_Parent_Name_L", &Static_Track_CS::Reference_Parent_Name_L, "Parent: name of its parent.");
    t.field("Reference_Parent_Name_R", &Static_Track_CS::Reference_Parent_Name_R, "Parent: name of its parent.");
    t.field("Length", &Static_Track_CS::Length, "Parent: length of one piece, the pitch of the loop. [Units: m]");
    t.field("Radius_Offset", &Static_Track_CS::Radius_Offset,
            "Parent: added to a reference wheel's mesh radius to reach the running radius. [Units: m]");
    t.field("Mass", &Static_Track_CS::Mass, "Mass of each piece once the track breaks. [Units: kg]");
    t.field("Reference_Radius_L", &Static_Track_CS::Reference_Radius_L, "Parent, computed: left running radius. [Units: m]");
    t.field("Reference_Radius_R", &Static_Track_CS::Reference_Radius_R, "Parent, computed: right running radius. [Units: m]");
    t.field("Delta_Ang_L", &Static_Track_CS::Delta_Ang_L, "Parent, each frame: degrees the left reference turned back by.");
    t.field("Delta_Ang_R", &Static_Track_CS::Delta_Ang_R, "Parent, each frame: degrees the right reference turned back by.");
    t.field("Rate_L", &Static_Track_CS::Rate_L, "Parent: share 0..1 of a piece length the left loop has advanced.");
    t.field("Rate_R", &Static_Track_CS::Rate_R, "Parent: share 0..1 of a piece length the right loop has advanced.");
    // Messages reach these methods by the registered text: Start_Breaking broadcasts
    // "Disable_and_Destroy", so that string and this list have to change together.
    t.handler("Get_MainScript", &Static_Track_CS::Get_MainScript);
    t.handler("Start_Breaking", &Static_Track_CS::Start_Breaking);
    t.handler("Disable_and_Destroy", &Static_Track_CS::Disable_and_Destroy);
}

// Setting the reference releases nothing, so the release count alone would not show the change.
// Clearing linkedAt marks the cached pointers as stale for the next late update.
void Static_Track_CS::Get_MainScript(MainBody_Setting_CS* script) {
    mainScript.reset(script);
    linkedAt = 0;
}

// Without a main body the track counts as hidden: the parent then advances no rate and no piece is
// placed.
bool Static_Track_CS::visible() const {
    const MainBody_Setting_CS* main = mainScript.get();
    return main && main->Visible_Flag;
}

void Static_Track_CS::start() {
    thisTransform = &transform();
    if (Type == 9) startParent();
    else startPiece();
}

// Wheels already set in the fields win over the names. Both sides need one: if either is not
// found, the component disables itself, yet still announces itself to the body and collects its
// pieces.
void Static_Track_CS::startParent() {
    GameObject* body = gameObject().parent();
    if (!Reference_L) Reference_L.reset(findBelow(body, Reference_Parent_Name_L, Reference_Name_L));
    if (!Reference_R) Reference_R.reset(findBelow(body, Reference_Parent_Name_R, Reference_Name_R));
    GameObject* left = Reference_L.get();
    GameObject* right = Reference_R.get();
    if (left && right) {
        Reference_Radius_L = meshHalfWidthX(*left) + Radius_Offset;
        Reference_Radius_R = meshHalfWidthX(*right) + Radius_Offset;
        // Degrees the wheel turns while its rim runs one piece length.
        leftAngRate = 360.0f / (Reference_Radius_L * 2.0f * 3.1415927f / Length);
        // For a running radius of 0.3 m and pieces of 0.15 m, the rim is about 1.885 m or 12.57
        // pieces long, so one piece takes about 28.6 degrees.
        rightAngRate = 360.0f / (Reference_Radius_R * 2.0f * 3.1415927f / Length);
        leftPreviousAng = localSpinAngle(left->transform());
        rightPreviousAng = localSpinAngle(right->transform());
    } else {
        log::error("'Reference Wheels' for Static_Track cannot be found. " + gameObject().topmost().name());
        setEnabled(false);
    }
    if (body) scene().broadcastMessage(*body, "Get_Static_Track", static_cast<Component*>(this));
    std::vector<Static_Track_CS*> all;
    gameObject().getComponentsInChildren(all, true);
    // The search also returns this parent, and the rest is split evenly over two sides: 161
    // components give 80 pieces per side. Start_Breaking relies on both loops having the same
    // number.
    piecesCount = (static_cast<int>(all.size()) - 1) / 2;
    for (Static_Track_CS* piece : all)
        if (piece != this) pieces.emplace_back(piece);
    // A parent that disabled itself above gets no updates to wake anyone, so its pieces must not
    // go to sleep.
    wakesPieces = enabled();
}

void Static_Track_CS::onEnable() {
    if (Type == 9 && !pieces.empty()) wakesPieces = true; // enabled again after its start
}

void Static_Track_CS::onDisable() {
    if (Type != 9) return;
    // The pieces go back to looking for themselves.
    wakesPieces = false;
    // The flag is cleared first, because a woken piece that still saw it set would go back to
    // sleep with no running parent to wake it.
    wakePieces();
}

// Pieces may have been removed since the start, for instance after one side broke, so each
// reference is resolved again and empty ones are skipped.
void Static_Track_CS::wakePieces() {
    for (const auto& ref : pieces)
        if (Static_Track_CS* piece = ref.get()) piece->resumeLateUpdate();
    piecesAsleep = false;
}

// The pose found here becomes the rest pose that all later movement starts from. The side comes
// from the sign of local y. The piece length is read from a plain field of the parent, so the
// parent need not have started first.
void Static_Track_CS::startPiece() {
    invisiblePos = thisTransform->localPosition();
    invisibleAngY = localSpinAngle(*thisTransform);
    isLeft = invisiblePos.y > 0.0f;
    // The arctangent in restFromNeighbours only covers -90 to 90 degrees. A piece resting at 170
    // degrees gets 180 here, so a slope of -10 comes out as 170 again and the piece is not
    // flipped.
    invertValue = invisibleAngY > 90.0f && invisibleAngY < 270.0f ? 180.0f : 0.0f;
    if (GameObject* f = Front_Transform.get()) frontScript.reset(f->getComponent<Static_Track_CS>());
    if (GameObject* r = Rear_Transform.get()) rearScript.reset(r->getComponent<Static_Track_CS>());
    GameObject* parent = gameObject().parent();
    if (parent) parentScript.reset(parent->getComponent<Static_Track_CS>());
    linkedAt = 0;
    if (const Static_Track_CS* p = parentScript.get()) halfLength = p->Length * 0.5f;
    if (Type != 1) return;
    // The wheel's path starts at the main body, which is the parent of the track's parent.
    if (!Anchor_Transform) Anchor_Transform.reset(findBelow(parent ? parent->parent() : nullptr, Anchor_Parent_Name, Anchor_Name));
    if (GameObject* anchor = Anchor_Transform.get()) {
        initialPosX = invisiblePos.x;
        anchorInitialPosX = anchor->transform().localPosition().x;
    } else {
        // With no wheel to follow, the piece carries on as a plain one with a fixed rest pose.
        Type = 0;
    }
}

// The change is taken from the new angle back to the previous one. At 30 degrees per piece, a
// delta of 48 is 1.6 pieces; 0.6 counts, and a rate of 0.9 becomes 1.5, then 0.5. The remainder
// stays below one piece either way, so a single correction brings the rate back into 0 to 1.
void Static_Track_CS::advance(float angle, float& previous, float degreesPerPiece, float& delta, float& rate) const {
    delta = deltaAngle(angle, previous);
    // Whole pieces look the same, so only the part of a piece length counts.
    rate += std::fmod(delta / degreesPerPiece, 1.0f);
    if (rate > 1.0f) rate -= 1.0f;
    if (rate < 0.0f) rate += 1.0f;
    previous = angle;
}

void Static_Track_CS::update() {
    // Only the parent advances the loops; a piece leaves the loop of updates (there are hundreds).
    if (Type != 9) return Component::update();
    // The previous wheel angles are kept while hidden, so the first visible frame takes the whole
    // gap as one change.
    if (!visible()) return;
    if (piecesAsleep) wakePieces();
    if (GameObject* left = Reference_L.get())
        advance(localSpinAngle(left->transform()), leftPreviousAng, leftAngRate, Delta_Ang_L, Rate_L);
    if (GameObject* right = Reference_R.get())
        advance(localSpinAngle(right->transform()), rightPreviousAng, rightAngRate, Delta_Ang_R, Rate_R);
}

Quat Static_Track_CS::pieceTurn(float angle) {
    // A piece on a straight run keeps its angle while the loop moves on.
    if (!turnKnown || !identicalBits(turnAngle, angle)) {
        turn = kPieceTurn.at(angle);
        turnAngle = angle;
        turnKnown = true;
    }
    return turn;
}

// Resolves the references once and keeps raw pointers, which hold only while the release count
// stays the same. Assigning a reference does not raise that count, so code that sets one has to
// clear linkedAt, as Get_MainScript does, or compare as place does for the anchor.
void Static_Track_CS::link() {
    const HandleTable& handles = HandleTable::instance();
    linkedAt = handles.releases();
    linkedAnchorObject = Anchor_Transform.rawPointer();
    linkedAnchorHandle = Anchor_Transform.handle();
    linkedMain = mainScript.get();
    linkedRear = rearScript.get();
    linkedFront = frontScript.get();
    linkedParent = parentScript.get();
    const GameObject* anchor = Anchor_Transform.get();
    linkedAnchor = anchor ? &anchor->transform() : nullptr;
}

// The angle is stored with its sine and cosine so that a pair belonging to an older rest angle can
// be recognised.
void Static_Track_CS::updateDirection() const {
    const float a = invisibleAngY * kDegToRad;
    directionSine = std::sin(a);
    directionCosine = std::cos(a);
    directionAngle = invisibleAngY;
    directionKnown = true;
}

// Spans the gap between the rear piece's front end and the front piece's rear end. With half a
// length of 0.1 and unturned neighbours at z 0 and 0.4, the ends lie at 0.1 and 0.3, so the middle
// is 0.2; if the front one is 0.02 higher in x, the angle is about 5.7 degrees. Returns false and
// leaves the outputs alone if either neighbour is gone.
bool Static_Track_CS::restFromNeighbours(Vec3& position, float& angle) const {
    const Static_Track_CS* rear = linkedRear;
    const Static_Track_CS* front = linkedFront;
    if (!rear || !front) return false;
    float sr, cr, sf, cf;
    rear->restDirection(sr, cr);
    front->restDirection(sf, cf);
    const Vec3 r = rear->invisiblePos + halfLength * Vec3(sr, 0.0f, cr);
    const Vec3 f = front->invisiblePos - halfLength * Vec3(sf, 0.0f, cf);
    position = (r + f) * 0.5f;
    angle = std::atan((f.x - r.x) / (f.z - r.z)) * kRadToDeg + invertValue;
    return true;
}

void Static_Track_CS::lateUpdate() {
    if (Type == 9) return Component::lateUpdate(); // the parent places no piece
    // Nothing released since the last frame leaves every reference as it resolved then.
    if (linkedAt != HandleTable::instance().releases()) link();
    if (linkedMain && linkedMain->Visible_Flag) return place();
    Static_Track_CS* parent = parentScript.get();
    // The parent wakes its pieces by the visibility of its own main body, so a piece sleeps only
    // if both refer to the same one. Otherwise it keeps checking for itself.
    if (parent && parent->wakesPieces && parent->mainScript.get() == linkedMain) {
        parent->piecesAsleep = true;
        Component::lateUpdate();
    }
}

void Static_Track_CS::place() {
    Vec3 position;
    float angle = 0.0f;
    if (Type == 1) {
        // The anchor is a field anyone may set anew.
        if (Anchor_Transform.rawPointer() != linkedAnchorObject ||
            !(Anchor_Transform.handle() == linkedAnchorHandle))
            link();
        // Only x follows the wheel, by its shift since the start: a wheel that moved 0.05 moves
        // the piece's rest position by 0.05. The position from the neighbours is dropped and just
        // their angle used.
        if (linkedAnchor)
            invisiblePos.x = initialPosX + (linkedAnchor->localPosition().x - anchorInitialPosX);
        if (restFromNeighbours(position, angle)) invisibleAngY = angle;
    } else if (Type == 2) {
        if (restFromNeighbours(position, angle)) {
            invisiblePos = position;
            invisibleAngY = angle;
        }
    }
    const Static_Track_CS* parent = linkedParent;
    const Static_Track_CS* rear = linkedRear;
    if (!parent || !rear) {
        // With no rate to read or no piece to slide towards, the piece stays at its rest pose.
        thisTransform->setLocalPose(invisiblePos, pieceTurn(invisibleAngY));
        return;
    }
    const float t = isLeft ? parent->Rate_L : parent->Rate_R;
    // A plain piece moves only with the rate; its neighbours' rest poses it slides towards are fixed
    // unless they rest on wheels.
    if (Type == 0 && t == lastRate && !rear->followsWheels()) return;
    lastRate = t;
    // With rest positions at z 1.0 and 0.8, a rate of 0.25 gives 0.95. At 1 the piece lies where
    // its rear neighbour rests, so the wrap back to 0 does not show.
    const Vec3 p = lerp(invisiblePos, rear->invisiblePos, t);
    // The turn towards the rear piece's rest angle stays while neither angle changes.
    if (!towardsRearKnown || !identicalBits(towardsRearFrom, invisibleAngY) ||
        !identicalBits(towardsRearTo, rear->invisibleAngY)) {
        // The signed difference lets the turn pass through 0: from 350 to 10 degrees it is 20,
        // where plain interpolation would swing back through 340.
        towardsRear = deltaAngle(invisibleAngY, rear->invisibleAngY);
        towardsRearFrom = invisibleAngY;
        towardsRearTo = rear->invisibleAngY;
        towardsRearKnown = true;
    }
    const float a = invisibleAngY + towardsRear * clamp01(t);
    thisTransform->setLocalPose(p, pieceTurn(a));
}

// A piece whose side has already broken is disabled, so breaking it again does nothing.
void Static_Track_CS::Start_Breaking() {
    if (!enabled()) return;
    Static_Track_CS* parent = parentScript.get();
    if (parent) {
        // Both rates are reset, so the side that stays whole also goes on from its rest poses.
        parent->Rate_L = 0.0f;
        parent->Rate_R = 0.0f;
    }
    const int piecesCount = parent ? parent->piecesCount : 0;
    // This piece and the whole loop in front of it become bodies.
    std::vector<GameObject*> chain;
    GameObject* piece = &gameObject();
    // Runs one step past the piece count, so a closed loop ends with this piece a second time; the
    // check for an existing body keeps it from getting two. All bodies are made before the hinges,
    // which need the next piece's body.
    for (int i = 0; i <= piecesCount && piece; ++i) {
        chain.push_back(piece);
        if (!piece->getComponent<Rigidbody>()) piece->addComponent<Rigidbody>()->Mass = Mass;
        if (auto* box = piece->getComponent<BoxCollider>()) box->setEnabled(true);
        const auto* script = piece->getComponent<Static_Track_CS>();
        piece = script ? script->Front_Transform.get() : nullptr;
    }
    // The loop opens here: the joint between this piece and the one in front of it is not made.
    for (int k = 1; k < piecesCount && k + 1 < static_cast<int>(chain.size()); ++k) {
        GameObject& a = *chain[static_cast<size_t>(k)];
        auto* next = chain[static_cast<size_t>(k) + 1]->getComponent<Rigidbody>();
        auto* hinge = a.addComponent<HingeJoint>();
        hinge->Connected_Body.reset(next);
        const auto* box = a.getComponent<BoxCollider>();
        // The hinge sits at the piece's front end, half the collider's length ahead, or half the
        // pitch if there is no box.
        hinge->Anchor = Vec3(0.0f, 0.0f, box ? box->Size.z * 0.5f : halfLength);
        hinge->Axis = Vec3(1.0f, 0.0f, 0.0f);
    }
    if (GameObject* parent = gameObject().parent())
        scene().broadcastMessage(*parent, "Disable_and_Destroy", MessageArg(isLeft));
}

// The broadcast reaches the parent and both sides, so the parent and the other side's pieces drop
// out here. Disabling comes first, so that placing no longer overrides the physics; a second later
// the piece is detached, and it is removed with a delay of 20.
Routine Static_Track_CS::Disable_and_Destroy(bool left) {
    if (Type == 9 || left != isLeft) co_return;
    setEnabled(false);
    co_await waitSeconds(1.0);
    transform().setParent(nullptr, true);
    scene().remove(gameObject(), 20.0f);
}

TANKS_REGISTER_COMPONENT(Static_Track_CS)

} // namespace Morvane::Drokka
