/*
 * Stores keyframes in time order and reads a value between them by cubic interpolation. Evaluate
 * and AddKey use binary search, so they rely on that order; the constructors establish it, and the
 * editing methods keep it by inserting at the searched position. Code that writes to keys
 * directly, or changes a time through operator[], must call SortKeys before the next lookup.
 */
#include "engine/math/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

bool ByTime(const Keyframe& a, const Keyframe& b) {
    return a.time < b.time;
}

} // namespace

AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> k) : keys(k) {
    SortKeys();
}

AnimationCurve::AnimationCurve(std::vector<Keyframe> k) : keys(std::move(k)) {
    SortKeys();
}

// Equal times can enter through the constructors or direct edits and act as a jump: between keys,
// Evaluate approaches the first duplicate's value and starts again from the last one's.
void AnimationCurve::SortKeys() {
    std::stable_sort(keys.begin(), keys.end(), ByTime);
}

float AnimationCurve::Evaluate(float t) const {
    if (keys.empty()) return 0.0f;
    if (!std::isfinite(t)) return keys.front().value;
    if (keys.size() == 1 || t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // First key strictly after t; the segment is [it - 1, it].
    const auto it =
        std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
    // The two range checks above put t at or after the first key and before the last, so the
    // search result is neither begin nor end and both neighbours exist.
    const Keyframe& k0 = *(it - 1);
    const Keyframe& k1 = *it;
    const float dt = k1.time - k0.time;
    if (!(dt > 0.0f)) return k1.value;
    const float m0 = k0.outTangent;
    const float m1 = k1.inTangent;
    if (!std::isfinite(m0) || !std::isfinite(m1)) return k0.value;
    const float s = (t - k0.time) / dt;
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = -2.0f * s3 + 3.0f * s2;
    const float h11 = s3 - s2;
    // Tangents are slopes per unit time while s runs 0..1, hence the factor dt. EaseInOut(0, 0, 2,
    // 10) at t = 0.5 has s = 0.25 and h01 = 0.15625, giving 1.5625.
    return h00 * k0.value + h10 * dt * m0 + h01 * k1.value + h11 * dt * m1;
}

int AnimationCurve::AddKey(const Keyframe& key) {
    if (!std::isfinite(key.time)) return -1;
    const auto it = std::lower_bound(keys.begin(), keys.end(), key, ByTime);
    if (it != keys.end() && it->time == key.time) return -1;
    const int index = static_cast<int>(it - keys.begin());
    keys.insert(it, key);
    return index;
}

int AnimationCurve::AddKey(float time, float value) {
    if (!std::isfinite(value)) return -1;
    const int index = AddKey(Keyframe{time, value, 0.0f, 0.0f});
    // Smoothing has to follow the insertion, because it reads the neighbours at the new index.
    if (index >= 0) SmoothTangents(index);
    return index;
}

// The key's own value plays no part: between (0, 0) and (4, 8) the slope is 2 wherever the key
// sits.
void AnimationCurve::SmoothTangents(int index) {
    if (index < 0 || index >= length()) return;
    Keyframe& k = keys[static_cast<size_t>(index)];
    float slope = 0.0f;
    if (index > 0 && index + 1 < length()) {
        const Keyframe& prev = keys[static_cast<size_t>(index - 1)];
        const Keyframe& next = keys[static_cast<size_t>(index + 1)];
        const float dt = next.time - prev.time;
        if (dt > 0.0f) slope = (next.value - prev.value) / dt;
    }
    k.inTangent = k.outTangent = slope;
}

int AnimationCurve::MoveKey(int index, const Keyframe& key) {
    if (index < 0 || index >= length() || !std::isfinite(key.time)) return -1;
    for (int i = 0; i < length(); ++i) {
        if (i != index && keys[static_cast<size_t>(i)].time == key.time) return -1;
    }
    // Every refusal is decided before this erase, so the insertion cannot fail and lose the key.
    // The result counts positions after removal: with times 0, 1, 2, moving key 0 to 1.5 returns
    // 1.
    keys.erase(keys.begin() + index);
    return AddKey(key);
}

void AnimationCurve::RemoveKey(int index) {
    if (index < 0 || index >= length()) return;
    keys.erase(keys.begin() + index);
}

Keyframe& AnimationCurve::operator[](int index) {
    if (keys.empty()) keys.emplace_back(); // never hand out a dangling reference
    return keys[static_cast<size_t>(std::clamp(index, 0, length() - 1))];
}

// A const curve cannot grow a key as the other overload does, so an empty one yields a shared
// all-zero key.
const Keyframe& AnimationCurve::operator[](int index) const {
    static const Keyframe kNone{};
    if (keys.empty()) return kNone;
    return keys[static_cast<size_t>(std::clamp(index, 0, length() - 1))];
}

// Reversed times also work: the slope is the same from either end, and the constructor sorts the
// two keys.
AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve{Keyframe{t0, v1, 0.0f, 0.0f}};
    const float slope = (v1 - v0) / (t1 - t0);
    return AnimationCurve{Keyframe{t0, v0, slope, slope}, Keyframe{t1, v1, slope, slope}};
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve{Keyframe{t0, v1, 0.0f, 0.0f}};
    return AnimationCurve{Keyframe{t0, v0, 0.0f, 0.0f}, Keyframe{t1, v1, 0.0f, 0.0f}};
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
    if (t0 == t1) return AnimationCurve{Keyframe{t0, v, 0.0f, 0.0f}};
    return AnimationCurve{Keyframe{t0, v, 0.0f, 0.0f}, Keyframe{t1, v, 0.0f, 0.0f}};
}

} // namespace engine
