#pragma once
// What the menus ask of the services around the game: analytics events and the store pages. Nothing
// here sends anything over a network and nothing shows advertising.
//
// Analytics: each event is logged, and, when the player agreed on the consent screen ("ConsentAd" 1),
// appended as one JSON line {"time", "name", "value"} to "analytics.jsonl" in the data folder (beside
// the stored progress; with the progress kept in memory it is only logged). Store pages: their addresses are content settings ("services.json": "rate_page",
// "other_games_page"); a windowed run hands the address, as one argument, to the desktop's opener
// (xdg-open, started directly, never through a shell); a headless run only logs it.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {
class Engine;
}

namespace services {

/// The analytics file's name in the data folder.
inline constexpr std::string_view analyticsFileName = "analytics.jsonl";

/// Appends one event line to `file`; false (logged) when it cannot be written.
bool appendEvent(const std::filesystem::path& file, std::string_view name, std::string_view value);
/// Logs an analytics event of the running game.
void logEvent(platform::Engine& engine, std::string_view name, std::string_view value);

enum class StorePage { Rating, OtherGames };

/// An address the opener may be given: http or https, printable, no blanks, not too long. Anything else
/// could be read by the opener as an option or a local file.
bool isSafeAddress(std::string_view address);
/// The page's address from the content settings; empty (logged) when it is missing or refused.
std::string storeAddress(platform::Engine& engine, StorePage page);
/// Opens the page in the desktop's browser (windowed runs) or logs it (headless).
void openStorePage(platform::Engine& engine, StorePage page);

} // namespace services
