#pragma once
// Where the game keeps what it saves: `$XDG_DATA_HOME/tanks`, or `$HOME/.local/share/tanks` when
// XDG_DATA_HOME is unset, empty or relative (the XDG base directory spec says to ignore relative paths).
// A `--data-dir DIR` on the command line overrides both.

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct DataDirResult {
    std::filesystem::path dir; // Absolute; empty when there is none.
    std::string error;         // Why there is no directory, as a sentence for the log; empty when ok.

    bool ok() const { return error.empty(); }
};

/// Picks the directory without creating it and without reading the environment, so that every rule can be
/// tested as a table. Null or empty variables count as unset. A relative override is taken from the
/// current directory; an empty one is an error rather than a silent fall back to the default.
DataDirResult chooseDataDir(const std::optional<std::filesystem::path>& override, const char* xdgDataHome,
                            const char* home);

/// Picks the directory from XDG_DATA_HOME and HOME (or the override) and creates it with its parents
/// when missing. Logs nothing: the caller reports the error and can open the store in memory instead.
DataDirResult dataDir(const std::optional<std::filesystem::path>& override = std::nullopt);

} // namespace platform
