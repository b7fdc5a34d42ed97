/*
 * Draws numbers, points and rotations from the object's own Mersenne Twister, so a seed and the
 * order of calls fix the results. The float methods build on value(), while the integer Range
 * reads the generator directly. Points are found by rejection and use a varying number of draws.
 */
#include "engine/core/Random.h"

#include <cmath>

namespace engine {

float Random::value() {
    // Inclusive of both ends: 32 random bits over their full range.
    return static_cast<float>(static_cast<double>(gen_()) / 4294967295.0);
}

float Random::Range(float minInclusive, float maxInclusive) {
    // A non-finite bound uses up no draw.
    if (!std::isfinite(minInclusive) || !std::isfinite(maxInclusive))
        return std::isfinite(minInclusive) ? minInclusive : 0.0f;
    return minInclusive + (maxInclusive - minInclusive) * value();
}

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    // The high half of the product scales 32 bits to the span: with Range(0, 10), a draw of 2^31
    // gives 5. The pick stays below span, so maxExclusive is not returned.
    const uint64_t pick = (static_cast<uint64_t>(gen_()) * span) >> 32;
    return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(pick));
}

Vector3 Random::insideUnitSphere() {
    for (;;) {
        Vector3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Vector3 Random::onUnitSphere() {
    for (;;) {
        Vector3 p = insideUnitSphere();
        const float m2 = p.sqrMagnitude();
        // Redraws points near the centre, since a zero length cannot be normalised.
        if (m2 > 1e-6f) return p / std::sqrt(m2);
    }
}

Vector2 Random::insideUnitCircle() {
    for (;;) {
        Vector2 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Quaternion Random::rotation() {
    // Uniform over rotations (Shoemake's subgroup method).
    const float u1 = value(), u2 = value() * 2.0f * kPi, u3 = value() * 2.0f * kPi;
    const float a = std::sqrt(1.0f - u1), b = std::sqrt(u1);
    return Quaternion::Normalize({a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3)});
}

Random& Random::Global() {
    static Random global;
    return global;
}

} // namespace engine
