#pragma once
// A carving obstacle: while enabled it cuts its footprint, widened by the agent radius, out of the
// scene's navigation mesh, so that paths go around it. It follows its object (also when a body moves
// that object), but re-carves only after moving farther than Move_Threshold, since every re-carve
// rebuilds the tiles it touches.

#include "platform/core/Component.h"
#include "platform/nav/NavMesh.h"

namespace platform {

class NavObstacle : public Component {
public:
    int Shape = 0;                 // 0 box, 1 upright cylinder. [Limits: 0 or 1]
    Vec3 Center{0, 0, 0};          // Centre in the object's frame. [Units: m]
    Vec3 Size{1, 1, 1};            // Box size, or cylinder diameter (x) and height (y), before the object's scale. [Units: m]
    bool Carve = true;             // Whether it cuts the mesh at all.
    float Move_Threshold = 0.1f;   // Distance it moves before it is carved again. [Limits: >= 0] [Units: m]

    static void describe(TypeInfo<NavObstacle>& t);

    /// The carved shape in world space, from the object's pose as it is now.
    NavObstacleDesc worldShape() const;
    /// Makes this a box around the colliders of the body on this object: its own and those below it
    /// that have no rigid body of their own, leaving out triggers, disabled colliders and whatever is
    /// on its way out. False, and nothing changed, when there are none.
    bool fitToBody();

private:
    void onEnable() override;  // Registers with the scene's navigation system.
    void onDisable() override; // Stops carving; onDestroy always follows a disable when removed.
};

} // namespace platform
