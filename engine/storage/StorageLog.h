#pragma once
// Where the settings store reports trouble (a corrupt file set aside, a save that failed).
// Lines go to stderr until someone redirects them; the engine log takes them over once it exists.
#include <functional>
#include <string>

namespace engine {

using StorageLogSink = std::function<void(const std::string&)>;

/// Replaces the sink for storage log lines. Pass nullptr to go back to stderr. Thread-safe.
void SetStorageLogSink(StorageLogSink sink);

/// Writes one line (no trailing newline needed) to the current sink. Thread-safe.
void StorageLog(const std::string& line);

} // namespace engine
