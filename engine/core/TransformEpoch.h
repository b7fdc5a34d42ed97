#pragma once
// A count that moves whenever any transform in the process moves, turns, scales or changes
// parents. A mirror of poses (the physics world's) that saw it stand still since its last refresh
// is still current, and each transform stamps its own changes and its cached world values with it
// (a cache is stale when a stamp up its chain is newer). Kept apart from ChangeEpochs so that only
// the transform and its readers see it.
#include <atomic>
#include <cstdint>

namespace engine {

struct TransformEpoch {
    /// 64 bits: a stamp must never come round again while a cached value carries an old one.
    static inline std::atomic<uint64_t> value{0};
    /// Transforms move on the thread that steps their world, so a plain load and store suffices: a
    /// locked add is a full memory barrier on x86, and this runs on every move of every transform.
    static uint64_t Advance() {
        const uint64_t v = value.load(std::memory_order_relaxed) + 1;
        value.store(v, std::memory_order_relaxed);
        return v;
    }
    static void Bump() { Advance(); }
    static uint64_t Now() { return value.load(std::memory_order_relaxed); }
    /// The low 32 bits, for mirrors that compare it with the value seen at their last refresh.
    static uint32_t Read() { return static_cast<uint32_t>(value.load(std::memory_order_relaxed)); }
};

} // namespace engine
