// The game's Parts register their component types from their own files; this file keeps the game
// library non-empty until they arrive.
namespace Morvane::Drokka {
[[maybe_unused]] static const int gameModule = 0;
}
