#pragma once
// A one-dimensional curve of keyframes, evaluated as cubic Hermite segments.
#include <initializer_list>
#include <vector>

namespace engine {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;  ///< slope (value per unit time) arriving at this key
    float outTangent = 0; ///< slope leaving this key
};

class AnimationCurve {
public:
    /// Sorted by time. Edit through the methods to keep the order; after direct edits that may
    /// break it, call SortKeys().
    std::vector<Keyframe> keys;

    AnimationCurve() = default;
    /// Keys are sorted by time (stable, so equal times keep their order).
    AnimationCurve(std::initializer_list<Keyframe> k);
    explicit AnimationCurve(std::vector<Keyframe> k);

    /// Between two keys: cubic Hermite from the left key's value and outTangent to the right key's
    /// value and inTangent, tangents scaled by the segment's length. Before the first key the first
    /// value holds, after the last the last. Empty curve: 0; one key: its value; non-finite t: the
    /// first key's value. A non-finite tangent on either side makes the segment a step (holds the
    /// left value until the right key).
    float Evaluate(float t) const;

    /// Inserts a key keeping the order and returns its index; -1 when a key already sits at that
    /// time or time/value is not finite. The new key gets smoothed tangents: for a key between two
    /// neighbours, in = out = (next.value - prev.value) / (next.time - prev.time) (Catmull-Rom
    /// slope); a key that becomes the first or last gets flat tangents (0). Neighbours keep theirs.
    int AddKey(float time, float value);
    /// Inserts the key as given (tangents untouched); -1 when its time is taken or not finite.
    int AddKey(const Keyframe& key);
    /// Replaces key index with key, re-sorting as needed; returns its new index. Refused (returns
    /// -1, curve unchanged) for a bad index, a non-finite time, or a time taken by another key.
    int MoveKey(int index, const Keyframe& key);
    /// Removes key index; out-of-range indices are ignored.
    void RemoveKey(int index);
    /// Sets key index's tangents by the smoothing rule of AddKey (neighbour slope, flat at the ends).
    void SmoothTangents(int index);
    /// Restores time order after direct edits of keys.
    void SortKeys();

    int length() const { return static_cast<int>(keys.size()); }
    /// Key index, clamped into range; the curve must not be empty.
    Keyframe& operator[](int index);
    const Keyframe& operator[](int index) const;

    /// Straight line from (t0, v0) to (t1, v1); a single key when t0 == t1.
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    /// S-shaped ease from (t0, v0) to (t1, v1) with flat tangents at both ends.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    /// Flat value from t0 to t1.
    static AnimationCurve Constant(float t0, float t1, float v);
};

} // namespace engine
