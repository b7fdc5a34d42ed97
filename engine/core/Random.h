#pragma once
// Seedable random numbers. `Random::Global()` is the process-wide source that gameplay code uses;
// tests and the simulator seed it for repeatable runs.
#include "engine/math/Math.h"

#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(uint32_t seed = 12345u) : gen_(seed) {}
    void InitState(uint32_t seed) { gen_.seed(seed); }

    float value(); ///< [0, 1]
    float Range(float minInclusive, float maxInclusive);
    int Range(int minInclusive, int maxExclusive); ///< min when max <= min
    Vector3 insideUnitSphere();
    Vector3 onUnitSphere();
    Vector2 insideUnitCircle();
    Quaternion rotation();

    static Random& Global();

private:
    std::mt19937 gen_;
};

} // namespace engine
