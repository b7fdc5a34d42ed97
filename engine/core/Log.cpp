/*
 * Turns each log call into one call of a replaceable sink. The public functions differ only in
 * level and meet in emit, which runs the sink under the mutex that SetLogSink also takes, so
 * another thread cannot swap the sink mid-line.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>

namespace engine {
namespace {

// A sink that logs re-enters emit on the same thread, where a plain mutex would deadlock.
std::recursive_mutex& sinkMutex() {
    static std::recursive_mutex m;
    return m;
}

void defaultSink(LogLevel level, const std::string& message) {
    const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
    std::fprintf(stderr, "%s%s\n", prefix, message.c_str());
}

LogSink& currentSink() {
    static LogSink sink = defaultSink;
    return sink;
}

void emit(LogLevel level, std::string_view message) {
    std::lock_guard lock(sinkMutex());
    currentSink()(level, std::string(message));
}

} // namespace

void Log(std::string_view message) {
    emit(LogLevel::Info, message);
}
void LogWarning(std::string_view message) {
    emit(LogLevel::Warning, message);
}
void LogError(std::string_view message) {
    emit(LogLevel::Error, message);
}

LogSink SetLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    LogSink previous = std::move(currentSink());
    // Null becomes defaultSink, because calling an empty std::function throws.
    currentSink() = sink ? std::move(sink) : LogSink(defaultSink);
    return previous;
}

LogCapture::LogCapture() {
    previous_ = SetLogSink([this](LogLevel, const std::string& line) { lines_.push_back(line); });
}

LogCapture::~LogCapture() {
    // Nested captures must end in reverse order, since each puts back the sink it found.
    SetLogSink(std::move(previous_));
}

int LogCapture::count(std::string_view fragment) const {
    int n = 0;
    for (const auto& line : lines_)
        if (line.find(fragment) != std::string::npos) ++n;
    return n;
}

} // namespace engine
