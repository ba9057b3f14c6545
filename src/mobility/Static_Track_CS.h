#pragma once

#include "platform/core/Component.h"

#include <string>

namespace Morvane::Drokka {

class MainBody_Setting_CS;

/// A track drawn as a closed loop of rigid-looking pieces that costs no physics while it is whole. One
/// type serves two roles. The parent (`Type` 9) sits on the object that holds the pieces of both sides
/// as children; every frame it turns the spin of one physical reference wheel per side into the share
/// of a piece length by which that side's loop has advanced. The pieces (`Type` 0 plain, 1 resting on a
/// road wheel, 2 between resting pieces) slide from their rest pose into their rear neighbour's by that
/// share after all frame updates, so the loop seems to run round the wheels; resting pieces follow their
/// road wheel's suspension, and the pieces between them bridge the gap.
///
/// Frame: everything is local to the parent object of the pieces, which is rolled so that x is up, y
/// points to the tank's left and z forward; a piece's local y position above 0 puts it on the left. A
/// piece's own z axis points towards its front neighbour.
///
/// When the track is shot (`Start_Breaking` from its damage collider) the broken side becomes a loose
/// chain of hinged bodies that falls away and is removed 21 seconds later; the other side runs on.
class Static_Track_CS : public platform::Component {
public:
    int Type = 0;                               // 9 parent; 0 plain piece; 1 anchored piece; 2 dynamic piece.
    platform::Ref<platform::GameObject> Front_Transform; // Piece: the next piece of the same side's loop.
    platform::Ref<platform::GameObject> Rear_Transform;  // Piece: the previous piece; the one this piece moves towards.
    std::string Anchor_Name;                    // Anchored piece: the road wheel it rests on.
    std::string Anchor_Parent_Name;             // Anchored piece: the name of that wheel's parent, below the main body.
    platform::Ref<platform::GameObject> Anchor_Transform; // Anchored piece: the road wheel (found by the names when unset).
    platform::Ref<platform::GameObject> Reference_L;      // Parent: the physical reference wheel of the left side.
    platform::Ref<platform::GameObject> Reference_R;      // Parent: the physical reference wheel of the right side.
    std::string Reference_Name_L, Reference_Name_R;             // Parent: wheel names, when the references are unset.
    std::string Reference_Parent_Name_L, Reference_Parent_Name_R; // Parent: their parents' names below the main body.
    float Length = 0.0f;                        // Parent: length of one piece, the pitch of the loop. [Units: m] [Limits: > 0]
    float Radius_Offset = 0.0f;                 // Parent: added to a reference wheel's mesh radius to reach the running radius. [Units: m]
    float Mass = 30.0f;                         // Mass of each piece once the track breaks. [Units: kg] [Limits: > 0]
    float Reference_Radius_L = 0.0f;            // Parent, computed: running radius of the left reference wheel. [Units: m]
    float Reference_Radius_R = 0.0f;            // Parent, computed: running radius of the right reference wheel. [Units: m]
    float Delta_Ang_L = 0.0f;                   // Parent, each frame: degrees the left reference wheel turned back by.
    float Delta_Ang_R = 0.0f;                   // Parent, each frame: degrees the right reference wheel turned back by.
    float Rate_L = 0.0f;                        // Parent: share 0..1 of a piece length the left loop has advanced.
    float Rate_R = 0.0f;                        // Parent: the same for the right loop.

    static void describe(platform::TypeInfo<Static_Track_CS>& t);

    void Get_MainScript(MainBody_Setting_CS* script);
    void Start_Breaking();
    platform::Routine Disable_and_Destroy(bool left);

    /// The pose a piece has while the rate is 0 (recomputed each frame for anchored and dynamic pieces).
    const platform::Vec3& restPosition() const { return invisiblePos; }
    float restAngle() const { return invisibleAngY; }
    bool isLeftPiece() const { return isLeft; }
    /// Anchored and dynamic pieces recompute their rest pose every frame.
    bool followsWheels() const { return Type == 1 || Type == 2; }
    float invertValueForTests() const { return invertValue; }
    float angleRateForTests(bool left) const { return left ? leftAngRate : rightAngRate; }
    int piecesCountForTests() const { return piecesCount; }

private:
    void start() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;
    void lateUpdate() override;
    /// A seen piece's frame: apart, so that an unseen one's call stays short.
    [[gnu::noinline]] void place();

    void startParent();
    void startPiece();
    /// Rate step of one side: `angle` is the reference wheel's present local y angle.
    void advance(float angle, float& previous, float degreesPerPiece, float& delta, float& rate) const;
    /// The rest angle from the neighbours' ends that touch this piece, as a dynamic piece computes it.
    bool restFromNeighbours(platform::Vec3& position, float& angle) const;
    platform::Quat pieceTurn(float angle);
    bool visible() const;
    void wakePieces();
    /// The sine and cosine of the rest angle, which both neighbours read.
    void restDirection(float& sine, float& cosine) const {
        if (!directionKnown || !platform::identicalBits(directionAngle, invisibleAngY)) updateDirection();
        sine = directionSine;
        cosine = directionCosine;
    }
    void updateDirection() const;
    /// Resolves the references a piece reads every frame, when any object or component was released
    /// since they were last resolved (or the anchor was set anew).
    void link();

    platform::Transform* thisTransform = nullptr;
    bool isLeft = true;
    float invertValue = 0.0f;
    platform::Vec3 invisiblePos{0, 0, 0};
    float invisibleAngY = 0.0f;
    platform::Ref<Static_Track_CS> frontScript, rearScript, parentScript;
    float halfLength = 0.0f;
    platform::Ref<MainBody_Setting_CS> mainScript;
    float initialPosX = 0.0f, anchorInitialPosX = 0.0f;
    float leftPreviousAng = 0.0f, rightPreviousAng = 0.0f;
    float leftAngRate = 0.0f, rightAngRate = 0.0f; // degrees of reference-wheel turn per piece length
    int piecesCount = 0;
    // Unseen pieces place nothing, so they leave the loop of late updates (a tank has a hundred, each
    // a cache miss a frame); the parent, which still runs every frame, wakes them when the tank is
    // seen again, before their late update of that frame. Only while the parent is there to do so.
    std::vector<platform::Ref<Static_Track_CS>> pieces; // parent: every piece below it
    bool wakesPieces = false;                           // parent: started and enabled
    bool piecesAsleep = false;                          // parent: a piece left the loop
    float lastRate = -1.0f; // the rate a plain piece was last placed at
    // What was last worked out from the angles, kept while they stay the same to the bit: the placed
    // turn, and the turn from the rest angle to the rear piece's.
    bool turnKnown = false;
    float turnAngle = 0.0f;
    platform::Quat turn{1, 0, 0, 0};
    bool towardsRearKnown = false;
    float towardsRearFrom = 0.0f, towardsRearTo = 0.0f, towardsRear = 0.0f;
    // The rest angle's sine and cosine as last worked out: a dynamic or anchored piece's neighbours read
    // them in the same frame or the next, before the angle changes again.
    mutable bool directionKnown = false;
    mutable float directionAngle = 0.0f, directionSine = 0.0f, directionCosine = 0.0f;
    // The references as last resolved, and the handle table's release count then (0: not yet). A
    // lookup for each of them in each frame cost more than a still piece's whole frame.
    uint64_t linkedAt = 0;
    platform::GameObject* linkedAnchorObject = nullptr; // what Anchor_Transform held then
    platform::Handle linkedAnchorHandle;
    const MainBody_Setting_CS* linkedMain = nullptr;
    const Static_Track_CS* linkedRear = nullptr;
    const Static_Track_CS* linkedFront = nullptr;
    const Static_Track_CS* linkedParent = nullptr;
    const platform::Transform* linkedAnchor = nullptr;
};

/// The local y angle of a wheel or piece, which is what turns about its axle.
float localSpinAngle(const platform::Transform& t);
/// Half the width along local x of the first mesh on an object: a wheel's radius. 0 without a mesh.
float meshHalfWidthX(const platform::GameObject& o);

} // namespace Morvane::Drokka
