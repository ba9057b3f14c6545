/*
 * Settles on one absolute directory for saved data, or on a sentence saying why there is none.
 * chooseDataDir applies the precedence to values passed in; dataDir feeds it the environment, then
 * creates the chosen directory and confirms it exists.
 */
#include "platform/store/DataDir.h"

#include <cstdlib>
#include <system_error>

namespace platform {
namespace {

constexpr const char* gameFolder = "tanks";

// Null is tested first because getenv returns it for an unset variable, and an fs::path can't be
// built from it.
bool isSet(const char* variable) {
    return variable != nullptr && variable[0] != '\0';
}

} // namespace

DataDirResult chooseDataDir(const std::optional<std::filesystem::path>& override, const char* xdgDataHome,
                            const char* home) {
    namespace fs = std::filesystem;
    // Once an override is given, each path through this block returns, so a bad one never falls
    // through to the environment.
    if (override) {
        if (override->empty()) return {{}, "The data directory given on the command line is empty."};
        std::error_code ec;
        fs::path dir = fs::absolute(*override, ec);
        if (ec)
            return {{},
                    "Cannot make the data directory '" + override->string() + "' absolute: " + ec.message()};
        return {dir, {}};
    }
    // With XDG_DATA_HOME "data" and HOME "/home/u", the relative first value is skipped and the
    // result is /home/u/.local/share/tanks.
    if (isSet(xdgDataHome) && fs::path(xdgDataHome).is_absolute())
        return {fs::path(xdgDataHome) / gameFolder, {}};
    if (isSet(home) && fs::path(home).is_absolute())
        return {fs::path(home) / ".local" / "share" / gameFolder, {}};
    return {{},
            "There is no data directory: neither XDG_DATA_HOME nor HOME is an absolute path. Name one with "
            "--data-dir."};
}

DataDirResult dataDir(const std::optional<std::filesystem::path>& override) {
    namespace fs = std::filesystem;
    DataDirResult result = chooseDataDir(override, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (!result.ok()) return result;

    // The error_code overload reports a failure here instead of throwing, so it can be returned as
    // text.
    std::error_code ec;
    fs::create_directories(result.dir, ec);
    // create_directories reports no error for an existing file of that name on every library, so the
    // outcome is checked directly.
    if (ec || !fs::is_directory(result.dir)) {
        std::string why = ec ? ec.message() : "a file of that name is in the way";
        return {{}, "Cannot create the data directory '" + result.dir.string() + "': " + why + "."};
    }
    return result;
}

} // namespace platform
