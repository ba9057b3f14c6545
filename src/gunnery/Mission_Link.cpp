#include "gunnery/Mission_Link.h"

#include "gunnery/Named_Links.h"

namespace Morvane::Drokka::links {

void playerHealthBar(platform::Scene& scene) {
    // FIXME: call the mission manager directly once it exists.
    call(namedInScene(scene, "GameManager"), "Player_HealthBar");
}

} // namespace Morvane::Drokka::links
