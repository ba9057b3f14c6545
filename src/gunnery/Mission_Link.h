#pragma once
// The mission manager's health bar, which every shell contact drains.

namespace platform {
class Scene;
}

namespace Morvane::Drokka::links {

/// Drains the mission manager's health bar by one contact. FIXME: the mission manager
/// (`GameManager`) does not exist yet; until it does, the lookup finds nothing and a contact drains
/// nothing. Connect it to `GameManager.instance` when the mission manager is built.
void playerHealthBar(platform::Scene& scene);

} // namespace Morvane::Drokka::links
