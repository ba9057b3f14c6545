#pragma once
// The solver's rows for a joint, cleared before the joint fills them in, in whole vector stores: the
// backend's bytes without its string store.

#include "platform/physics/ConstraintRows.h"

#if TANKS_VECTOR_ROWS
#include <BulletDynamics/ConstraintSolver/btSolverBody.h>
#include <BulletDynamics/ConstraintSolver/btSolverConstraint.h>

namespace platform::physics_detail {

/// Rows as the backend hands them to a joint: every byte zero but the limits (unbounded), the two
/// solver bodies, the iterations and the joint the rows belong to.
void clearJointRows(btSolverConstraint* rows, int count, int bodyA, int bodyB, int iterations,
                    btTypedConstraint* joint);

} // namespace platform::physics_detail
#endif
