/*
 * Sends each line through write() to the console on stderr, to a file once openFile() has
 * succeeded, and to every living LogCapture. These targets share one LogState, built on first use,
 * so logging needs no set-up call. Only the console filters by level.
 */
#include "platform/core/Log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

struct LogState {
    std::shared_ptr<spdlog::logger> console;
    std::shared_ptr<spdlog::logger> file;
    // Not owned: each capture adds itself when constructed and removes itself when destroyed.
    std::vector<LogCapture*> captures;
    bool consoleOn = true;
    LogLevel consoleMinimum = LogLevel::Info;

    LogState() {
        console = std::make_shared<spdlog::logger>("tanks", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
        console->set_pattern("[%^%l%$] %v");
        // The logger's default level would drop debug lines, so it is opened up here and
        // consoleMinimum alone decides.
        console->set_level(spdlog::level::debug);
    }
};

LogState& state() {
    static LogState s;
    return s;
}

spdlog::level::level_enum toSpd(LogLevel level) {
    switch (level) {
    case LogLevel::Detail: return spdlog::level::debug;
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
    }
    return spdlog::level::info;
}

} // namespace

namespace log {

void write(LogLevel level, std::string_view text) {
    LogState& s = state();
    // The text is passed as an argument, not as the format, so braces in it are printed as they
    // stand.
    if (s.consoleOn && level >= s.consoleMinimum) s.console->log(toSpd(level), "{}", text);
    if (s.file) {
        s.file->log(toSpd(level), "{}", text);
        // Flushed per line, so that the last lines before a crash reach the file.
        s.file->flush();
    }
    for (LogCapture* c : s.captures) c->lines_.push_back({level, std::string(text)});
}

void detail(std::string_view text) { write(LogLevel::Detail, text); }
void info(std::string_view text) { write(LogLevel::Info, text); }
void warning(std::string_view text) { write(LogLevel::Warning, text); }
void error(std::string_view text) { write(LogLevel::Error, text); }

bool openFile(const std::string& path) {
    try {
        // True truncates an existing file. A failure throws before the state changes, so a log
        // file opened earlier stays in use.
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
        auto logger = std::make_shared<spdlog::logger>("tanks_file", sink);
        logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
        logger->set_level(spdlog::level::debug);
        state().file = logger;
        return true;
    } catch (const spdlog::spdlog_ex& e) {
        state().console->error("cannot open the log file '{}': {}", path, e.what());
        return false;
    }
}

void setConsole(bool on) { state().consoleOn = on; }
void setConsoleMinimum(LogLevel level) { state().consoleMinimum = level; }

} // namespace log

LogCapture::LogCapture() { state().captures.push_back(this); }

LogCapture::~LogCapture() {
    auto& c = state().captures;
    // Removed by its address, so captures may end in any order.
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

int LogCapture::count(LogLevel level, std::string_view text) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) {
        return l.level == level && l.text.find(text) != std::string::npos;
    }));
}

int LogCapture::count(LogLevel level) const {
    return static_cast<int>(
        std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.level == level; }));
}

} // namespace platform
