#pragma once
// Log lines of the engine and the framework. Everything goes through one sink so tests and the
// headless programs can capture or silence it. Framework lines start with "Orvik: ".
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

using LogSink = std::function<void(LogLevel, const std::string&)>;

void Log(std::string_view message);
void LogWarning(std::string_view message);
void LogError(std::string_view message);

/// Replaces the sink (default: stderr). Returns the previous one. Pass nullptr to restore the default.
LogSink SetLogSink(LogSink sink);

/// Captures every line logged while it lives (for tests); restores the previous sink on destruction.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }
    /// Number of captured lines that contain `fragment`.
    int count(std::string_view fragment) const;
    void clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
    LogSink previous_;
};

} // namespace engine
