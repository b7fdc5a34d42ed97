/*
 * Clamps filter settings and counts each accepted one in a shared counter, which AudioSystem
 * compares with the value stored in a source.
 */
#include "engine/audio/AudioFilter.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine {

namespace {
// Starts at 1 because a source's stored epoch starts at 0, so a new source reads its filters when
// it first plays.
std::atomic<uint64_t> filterEpoch{1};
}

uint64_t AudioFilter::epoch() {
    return filterEpoch.load(std::memory_order_relaxed);
}
void AudioFilter::bump() {
    filterEpoch.fetch_add(1, std::memory_order_relaxed);
}

void AudioFilter::setCutoffFrequency(float hz) {
    if (!std::isfinite(hz)) return;
    cutoffFrequency_ = std::clamp(hz, 10.0f, 22000.0f);
    bump();
}

void AudioFilter::setResonance(float q) {
    if (!std::isfinite(q)) return;
    resonance_ = std::clamp(q, 1.0f, 10.0f);
    bump();
}

} // namespace engine
