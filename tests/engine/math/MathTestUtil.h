/*
 * Gives the math tests readable failure output and tolerant comparisons. The stream operators live
 * in the engine namespace so that GoogleTest finds them by argument-dependent lookup, and both
 * comparison helpers use them in their failure messages.
 */
#pragma once
// Comparison helpers shared by the math tests.
#include "engine/math/Math.h"

#include <gtest/gtest.h>

#include <ostream>

namespace engine {

inline std::ostream& operator<<(std::ostream& os, const Vector3& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline std::ostream& operator<<(std::ostream& os, const Quaternion& q) {
    return os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

// The tolerance is absolute, inclusive and applied per component, not to the distance between the
// points. A NaN component fails, since its comparison is false.
inline ::testing::AssertionResult VecNear(const Vector3& a, const Vector3& b, float tol = 1e-5f) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " vs " << b << " (tolerance " << tol << ")";
}

/// Same rotation (q and -q alike), within tolDeg degrees.
inline ::testing::AssertionResult SameRotation(const Quaternion& a, const Quaternion& b,
                                               float tolDeg = 1e-3f) {
    const float angle = Quaternion::Angle(a, b);
    // A NaN angle also fails this test and falls through to the failure message.
    if (angle <= tolDeg) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " vs " << b << " differ by " << angle << " deg";
}

} // namespace engine
