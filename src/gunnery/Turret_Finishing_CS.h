#pragma once

#include "platform/core/Component.h"

namespace Morvane::Drokka {

/// Sits on a tank's turret assembly object, whose turret parts are delivered side by side. Before
/// its first frame it stacks them into their working order (turret base, cannon bases, barrel bases)
/// and announces Complete_Turret; a child turret is then mounted onto the turret that carries it.
class Turret_Finishing_CS : public platform::Component {
public:
    bool Child_Flag = false;                     // This turret rides on another turret.
    platform::Ref<platform::GameObject> Parent_Transform; // A child turret's carrier: its assembly object.

    static void describe(platform::TypeInfo<Turret_Finishing_CS>& t);

private:
    void start() override;
    void update() override;
    bool singleBarrel();
    void multiBarrel();
    void reportError();
    void finish();
    platform::GameObject* directChild(const std::string& name) const;

    platform::Ref<platform::GameObject> turretBase;
    platform::Ref<platform::GameObject> cannonBase;
    platform::Ref<platform::GameObject> barrelBase;
    platform::Ref<platform::GameObject> thisTransform;
    bool waitingToMount = false;
};

} // namespace Morvane::Drokka
