#pragma once
// A counter that moves whenever any transform in the process moves, turns, scales or changes
// parents. A mirror of poses (the physics world's) that saw it stand still since its last refresh
// is still current. Kept apart from ChangeEpochs so that only the transform and its readers see it.
#include <atomic>
#include <cstdint>

namespace engine {

struct TransformEpoch {
    static inline std::atomic<uint32_t> value{0};
    /// Transforms move on the thread that steps their world, so a plain load and store suffices: a
    /// locked add is a full memory barrier on x86, and this runs on every move of every transform.
    static void Bump() { value.store(value.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    static uint32_t Read() { return value.load(std::memory_order_relaxed); }
};

} // namespace engine
