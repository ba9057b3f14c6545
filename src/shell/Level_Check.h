#pragma once
// The content check of the battle scene's levels: faults in the level data that the game would not
// report, but that make a level unplayable or unwinnable. Run by the tests over "Game Play" as it
// loads, before any level is switched on.

#include <string>
#include <vector>

namespace platform {
class Engine;
class Scene;
} // namespace platform

/// One line a fault, naming the level ("Level 3") or the endless set-up and the object at fault:
/// - a level or the endless set-up without a player start (a first child that is a bare marker);
/// - a spawn event whose tank template cannot be loaded;
/// - a campaign level whose win (its event tagged "success") needs another number of destroyed
///   tanks than its objective line asks, or whose hostiles are fewer than the objective.
/// Empty when the scene has no mission manager or nothing is wrong.
std::vector<std::string> checkLevels(platform::Engine& engine, const platform::Scene& scene);
