#pragma once
// The backend's six-axis joint as the game sets it up for a hinge with a spring or limits (the
// suspension arms, steered wheels, hinges held to the world): the three moves and the turns about y
// and z locked, the turn about x free, limited or locked, with or without a spring on it. Its per-step
// set-up is the backend's to the bit: every product and sum is the one the backend's own set-up does,
// in its order, and the joint is left in the state the backend would leave it in. What is left out is
// the general machinery: the loops over six axes asking each what it is, the copy of an axis' settings
// for every linear row, the rotation inverted twice, the relative rotation worked out whole where
// five of its figures are read, and the calls between the pieces. Any other set-up (a motor, a linear
// spring or limit, per-axis parameters, another rotation order) is left to the backend.

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

namespace platform::physics_detail {

class SpringHinge : public btGeneric6DofSpring2Constraint {
public:
    using btGeneric6DofSpring2Constraint::btGeneric6DofSpring2Constraint;

    /// The joint frames, errors and axes of this pose, and the rows they take.
    void getInfo1(btConstraintInfo1* info) override;
    /// The turn rows first (limits, then the spring), then the three linear ones.
    void getInfo2(btConstraintInfo2* info) override;

    /// The scalar arithmetic even where the vector registers are used (the same bits either way), so
    /// that tests check both.
    void setScalarRows(bool on) { scalarRows_ = on; }

private:
    /// The set-up this class knows, read from the joint itself: the backend's setters are not virtual.
    bool hingeLike() const;
    void hingeInfo1(btConstraintInfo1* info);
    void hingeInfo2(btConstraintInfo2* info);
    /// The limit and spring rows of one turn axis, from `row` on; returns the rows taken.
    int turnRows(btConstraintInfo2* info, int row, int axis);

    /// The joint frames in the world and the turn axes, from the bodies' poses.
    void framesAndAxes();
    /// The pivots' offset in frame A, and the figures of frame A's inverse times frame B (by columns).
    void offsetAndTurn(btScalar (&relative)[3][4]);
    /// The three rows holding the pivots together, from `row` on.
    void linearRows(btConstraintInfo2* info, int row);

    bool hinge_ = false; // the last getInfo1 went this class's way, so getInfo2 does too
    bool scalarRows_ = false;
};

} // namespace platform::physics_detail
