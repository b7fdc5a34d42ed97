#include "engine/math/MathUtil.h"

#include <algorithm>

namespace engine {

float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                 float deltaTime) {
    // Critically damped spring, integrated with a rational approximation of exp(-omega * dt).
    const float T = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / T;
    const float x = omega * deltaTime;
    const float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    const float originalTarget = target;
    if (maxSpeed < kInfinity) { // negative counts as zero; NaN as no limit
        const float maxChange = std::max(0.0f, maxSpeed) * T;
        change = Clamp(change, -maxChange, maxChange);
    }
    target = current - change;
    const float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * k;
    float result = target + (change + temp) * k;
    // Never step past the original target.
    if ((originalTarget - current > 0.0f) == (result > originalTarget)) {
        result = originalTarget;
        currentVelocity = deltaTime > 0.0f ? (result - originalTarget) / deltaTime : 0.0f;
    }
    return result;
}

} // namespace engine
