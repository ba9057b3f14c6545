#pragma once
// The backend's plain hinge with its per-step set-up trimmed for the case the game uses: no limit, no
// motor, frames offset by the bodies' masses. Its rows are the backend's to the bit: every product and
// sum is the one the backend's own set-up does, in its order (in vector registers where the solver's
// rows are). Any other case is left to the backend.

#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>

namespace platform::physics_detail {

class FreeHinge : public btHingeConstraint {
public:
    using btHingeConstraint::btHingeConstraint;

    /// Five rows while free. The backend works out the hinge angle here for a limit that is not there.
    void getInfo1(btConstraintInfo1* info) override;
    /// Three rows holding the pivots together and two holding the axes in line.
    void getInfo2(btConstraintInfo2* info) override;

    /// The backend's limit is out of reach from here: a hinge given one goes the backend's way for good.
    void setLimit(btScalar low, btScalar high, btScalar softness = 0.9f, btScalar biasFactor = 0.3f,
                  btScalar relaxationFactor = 1.0f) {
        btHingeConstraint::setLimit(low, high, softness, biasFactor, relaxationFactor);
        limited_ = true;
    }

    /// The scalar rows even where the vector ones are (the same bits either way), so that tests check
    /// both.
    void setScalarRows(bool on) { scalarRows_ = on; }

private:
    bool free() { return !limited_ && !getEnableAngularMotor() && getUseFrameOffset() && !getAngularOnly(); }
    void freeRows(btConstraintInfo2* info);
    void vectorRows(btConstraintInfo2* info); // where the solver's rows are in vector registers
    void scalarRows(btConstraintInfo2* info);

    bool limited_ = false;
    bool scalarRows_ = false;
};

} // namespace platform::physics_detail
