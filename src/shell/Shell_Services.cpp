#include "shell/Shell_Services.h"

#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"

#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace services {

namespace {
std::string utcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}
} // namespace

bool appendEvent(const std::filesystem::path& file, std::string_view name, std::string_view value) {
    nlohmann::ordered_json line;
    line["time"] = utcNow();
    line["name"] = std::string(name);
    line["value"] = std::string(value);
    // One write of the whole line, so that a line is never split by another writer's.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
        platform::log::warning("The analytics event '" + std::string(name) + "' cannot be written to " + file.string() + ".");
        return false;
    }
    return true;
}

void logEvent(platform::Engine& engine, std::string_view name, std::string_view value) {
    platform::log::info("Analytics: '" + std::string(name) + "' = '" + std::string(value) + "'");
    // Only a player who agreed on the consent screen has events noted.
    if (engine.store().getInt("ConsentAd") != 1) return;
    const auto& store = engine.store().file();
    if (!store.empty()) appendEvent(store.parent_path() / analyticsFileName, name, value);
}

bool isSafeAddress(std::string_view a) {
    if (a.size() > 2048) return false;
    if (a.rfind("https://", 0) != 0 && a.rfind("http://", 0) != 0) return false;
    for (unsigned char c : a)
        if (c <= ' ' || c >= 0x7f) return false;
    return true;
}

std::string storeAddress(platform::Engine& engine, StorePage page) {
    const char* key = page == StorePage::Rating ? "rate_page" : "other_games_page";
    const auto file = engine.content().resolve("services.json");
    if (!file) {
        platform::log::warning("The content has no services.json; the store page '" + std::string(key) + "' cannot open.");
        return {};
    }
    std::ifstream in(*file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto j = nlohmann::json::parse(text.str(), nullptr, false);
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) {
        platform::log::warning(file->string() + ": field '" + key + "': expected the page's address as a text.");
        return {};
    }
    const std::string address = j[key].get<std::string>();
    if (!isSafeAddress(address)) {
        platform::log::warning(file->string() + ": field '" + key +
                               "': only an http or https address without blanks or control characters is opened.");
        return {};
    }
    return address;
}

void openStorePage(platform::Engine& engine, StorePage page) {
    const std::string address = storeAddress(engine, page);
    if (address.empty()) return;
    if (engine.headless()) {
        platform::log::info("Store page (not opened in a run without a window): " + address);
        return;
    }
    // The opener gets the address as its one argument; no shell reads it.
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(address.c_str()), nullptr};
    pid_t pid = 0;
    if (const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ); rc != 0) {
        platform::log::warning("The store page cannot be opened: xdg-open cannot start (" + std::string(std::strerror(rc)) + ").");
        return;
    }
    platform::log::info("Store page opened: " + address);
    // Reaped in the background, so the opener leaves no zombie behind and the frame never waits for it.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

} // namespace services
