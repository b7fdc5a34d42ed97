#pragma once
// A counter that moves whenever any transform in the process moves, turns, scales or changes
// parents. A mirror of poses (the physics world's) that saw it stand still since its last refresh
// is still current. Kept apart from ChangeEpochs so that only the transform and its readers see it.
#include <atomic>
#include <cstdint>

namespace engine {

struct TransformEpoch {
    static inline std::atomic<uint32_t> value{0};
    static void Bump() { value.fetch_add(1, std::memory_order_relaxed); }
    static uint32_t Read() { return value.load(std::memory_order_relaxed); }
};

} // namespace engine
