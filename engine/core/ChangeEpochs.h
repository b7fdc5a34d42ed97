#pragma once
// Counters that move whenever something of a kind changes anywhere in the process. Subsystems that
// mirror such state (the physics world mirrors collider shapes, scales and layers) compare them
// with the values they saw instead of re-reading every object each step.
#include <atomic>
#include <cstdint>

namespace engine {

struct ChangeEpochs {
    /// A local scale was set or a transform changed parents (a scale chain may differ).
    static inline std::atomic<uint32_t> scales{0};
    /// A scene object's layer was set.
    static inline std::atomic<uint32_t> layers{0};
    /// A described field was handed out for writing (content, tools, `--set`): fields of any object
    /// may differ from what their setters last saw.
    static inline std::atomic<uint32_t> fieldWrites{0};

    static void Bump(std::atomic<uint32_t>& epoch) { epoch.fetch_add(1, std::memory_order_relaxed); }
    static uint32_t Read(const std::atomic<uint32_t>& epoch) { return epoch.load(std::memory_order_relaxed); }
};

} // namespace engine
