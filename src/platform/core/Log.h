#pragma once
// Info, warning and error lines to the console and, when opened, to a file. Tests capture lines with
// LogCapture and assert the quoted texts.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Detail lines (what the libraries below the game report) reach the log file and captures only,
/// unless the console's minimum is lowered to them.
enum class LogLevel { Detail, Info, Warning, Error };

namespace log {
void detail(std::string_view text);
void info(std::string_view text);
void warning(std::string_view text);
void error(std::string_view text);
void write(LogLevel level, std::string_view text);

/// Also writes every line to `path` from now on. Returns false (and says why on the console) when the
/// file cannot be opened.
bool openFile(const std::string& path);
/// Stops or starts echoing to the console (files and captures keep receiving lines).
void setConsole(bool on);
/// Drops info lines from the console, for noisy benchmark and test runs.
void setConsoleMinimum(LogLevel level);
} // namespace log

struct LogLine {
    LogLevel level;
    std::string text;
};

/// Collects every line written while it exists. Captures nest; each sees all lines.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& lines() const { return lines_; }
    /// How many lines of this level contain `text`.
    int count(LogLevel level, std::string_view text) const;
    bool contains(LogLevel level, std::string_view text) const { return count(level, text) > 0; }
    /// How many lines of this level there are.
    int count(LogLevel level) const;
    void clear() { lines_.clear(); }

private:
    friend void log::write(LogLevel, std::string_view);
    std::vector<LogLine> lines_;
};

} // namespace platform
