#include "engine/storage/StorageLog.h"

#include <cstdio>
#include <mutex>

namespace engine {
namespace {

struct SinkState {
    std::mutex mutex;
    StorageLogSink sink;
};

// Never destroyed: stores flushed from static destructors may still log on the way out.
SinkState& State() {
    static SinkState* state = new SinkState;
    return *state;
}

} // namespace

void SetStorageLogSink(StorageLogSink sink) {
    SinkState& s = State();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

void StorageLog(const std::string& line) {
    SinkState& s = State();
    StorageLogSink sink;
    {
        std::lock_guard lock(s.mutex);
        sink = s.sink;
    }
    if (sink) {
        sink(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

} // namespace engine
