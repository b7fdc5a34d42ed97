/*
 * Poses a figure's bones from named parameter values. Callers write values by name; each late
 * update, Evaluate eases the channel weights toward them, marks the bones whose weights changed
 * and rebuilds those from their rest pose. It works from tables that CaptureRestPose compiles out
 * of the authored channels: blend_ and shape_ share the channel index, and boneChannels_ groups
 * those indices by bone. Evaluate runs the capture itself when the channel count no longer
 * matches. values_ runs parallel to parameters and is brought to length on a write or an
 * evaluation.
 */
#include "engine/anim/Animator.h"

#include "engine/core/Core.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace engine {

ORVIK_REGISTER_COMPONENT(Animator)

void AnimatorParameter::Describe(Fields<AnimatorParameter>& f) {
    f.field("name", &AnimatorParameter::name);
    f.field("type", &AnimatorParameter::type);
    f.field("defaultValue", &AnimatorParameter::defaultValue);
}

void AnimatorPoseChannel::Describe(Fields<AnimatorPoseChannel>& f) {
    f.field("bone", &AnimatorPoseChannel::bone);
    f.field("parameter", &AnimatorPoseChannel::parameter);
    f.field("rotation", &AnimatorPoseChannel::rotation);
    f.field("offset", &AnimatorPoseChannel::offset);
    f.field("blendSpeed", &AnimatorPoseChannel::blendSpeed);
}

void Animator::Describe(Fields<Animator>& f) {
    f.field("parameters", &Animator::parameters);
    f.field("channels", &Animator::channels);
}

void RegisterAnimationTypes() {
    RegisterComponent<Animator>("Animator");
}

namespace {
// The first and the last word of `n` characters, where sizeof(Word) <= n <= 2 sizeof(Word).
template <class Word> bool SameEnds(const char* p, const char* q, size_t n) {
    // Copying through memcpy allows unaligned text. With 8-byte words and n = 11 the two loads
    // cover bytes 0-7 and 3-10; the overlap is merely compared twice.
    Word p0, q0, p1, q1;
    std::memcpy(&p0, p, sizeof(Word));
    std::memcpy(&q0, q, sizeof(Word));
    std::memcpy(&p1, p + n - sizeof(Word), sizeof(Word));
    std::memcpy(&q1, q + n - sizeof(Word), sizeof(Word));
    return p0 == q0 && p1 == q1;
}

// The same `n` characters. Parameter names are short and looked up several times a frame, so up to
// 16 characters they are compared as two overlapping words each, which costs less than the call
// of a library compare.
bool SameChars(const char* p, const char* q, size_t n) {
    if (n >= 8 && n <= 16) return SameEnds<uint64_t>(p, q, n);
    if (n >= 4 && n < 8) return SameEnds<uint32_t>(p, q, n);
    // Takes 1 to 3 characters and more than 16. Zero is answered first because an empty view may
    // hold a null pointer, which memcmp must not be given.
    return n == 0 || std::memcmp(p, q, n) == 0;
}
} // namespace

// Returns the index shared by parameters and values_, or -1. Among duplicate names the first one
// wins.
int Animator::Find(std::string_view name) const {
    const size_t n = name.size();
    for (size_t i = 0; i < parameters.size(); ++i) {
        const std::string& candidate = parameters[i].name;
        if (candidate.size() == n && SameChars(candidate.data(), name.data(), n)) return static_cast<int>(i);
    }
    return -1;
}

void Animator::ResizeValues() {
    while (values_.size() < parameters.size()) {
        // The current length is the index of the next parameter lacking a value: with 3 values and
        // 5 parameters, the defaults of 3 and 4 are appended. Existing values stay at their
        // position.
        const AnimatorParameter& p = parameters[values_.size()];
        const float v = std::isfinite(p.defaultValue) ? p.defaultValue : 0.0f;
        values_.push_back(p.type == AnimatorParameterType::Bool ? (v != 0.0f ? 1.0f : 0.0f) : v);
    }
    values_.resize(parameters.size());
}

// Non-finite values are refused because a weight eased from NaN would stay NaN.
bool Animator::SetFloat(std::string_view name, float value) {
    const int i = Find(name);
    if (i < 0 || parameters[size_t(i)].type != AnimatorParameterType::Float || !std::isfinite(value))
        return false;
    EnsureValues();
    values_[size_t(i)] = value;
    return true;
}

bool Animator::SetBool(std::string_view name, bool value) {
    const int i = Find(name);
    if (i < 0 || parameters[size_t(i)].type != AnimatorParameterType::Bool) return false;
    EnsureValues();
    values_[size_t(i)] = value ? 1.0f : 0.0f;
    return true;
}

float Animator::GetFloat(std::string_view name) const {
    const int i = Find(name);
    if (i < 0 || parameters[size_t(i)].type != AnimatorParameterType::Float) return 0.0f;
    // A const read cannot grow values_, so a parameter without a slot yet reads as the default
    // ResizeValues would give it.
    if (size_t(i) < values_.size()) return values_[size_t(i)];
    return std::isfinite(parameters[size_t(i)].defaultValue) ? parameters[size_t(i)].defaultValue : 0.0f;
}

bool Animator::GetBool(std::string_view name) const {
    const int i = Find(name);
    if (i < 0 || parameters[size_t(i)].type != AnimatorParameterType::Bool) return false;
    if (size_t(i) < values_.size()) return values_[size_t(i)] != 0.0f;
    return parameters[size_t(i)].defaultValue != 0.0f;
}

void Animator::CaptureRestPose() {
    rest_.clear();
    // Weights restart at 0, so channels with a blend speed ease in again after a capture.
    blend_.assign(channels.size(), Blend{});
    shape_.assign(channels.size(), Shape{});
    std::vector<int> bones(channels.size(), -1); // each channel's index into rest_
    for (size_t c = 0; c < channels.size(); ++c) {
        const AnimatorPoseChannel& channel = channels[c];
        Blend& blend = blend_[c];
        blend.parameter = Find(channel.parameter);
        const float speed = channel.blendSpeed;
        blend.blendSpeed = speed > 0.0f && std::isfinite(speed) ? speed : 0.0f;
        Shape& shape = shape_[c];
        shape.offset = channel.offset;
        Quaternion full = Quaternion::Euler(channel.rotation);
        // q and -q are the same rotation, but w >= 0 keeps the angle within 180 degrees. A 270
        // degree turn becomes 90 the other way, so half weight gives 45 degrees, not 135.
        if (full.w < 0) full = {-full.x, -full.y, -full.z, -full.w}; // the short way round
        const Vector3 v{full.x, full.y, full.z};
        const float s = v.magnitude();
        // The vector part's length is the sine of the half angle and w its cosine: for 90 degrees
        // both are about 0.707, atan2 gives 45 and doubling restores 90. A near-zero length has no
        // usable axis, so the turn keeps angle 0.
        if (s > 1e-7f && std::isfinite(s)) shape.turn = {v / s, 2.0f * std::atan2(s, full.w) * kRad2Deg};
        Transform* bone = channel.bone.get();
        if (!bone) continue;
        int r = -1;
        // Channels on the same bone must share one entry, or the later entry's pose would
        // overwrite the earlier one's.
        for (size_t k = 0; k < rest_.size(); ++k)
            if (rest_[k].bone.get() == bone) r = static_cast<int>(k);
        if (r < 0) {
            r = static_cast<int>(rest_.size());
            Rest rest;
            rest.bone = Ref<Transform>(bone);
            rest.position = bone->localPosition();
            rest.rotation = bone->localRotation();
            rest_.push_back(rest);
        }
        blend.rest = bones[c] = r;
        if (channel.offset != Vector3{}) rest_[size_t(r)].moves = true;
    }
    // Each bone's channels side by side, in list order (the order their turns compose in).
    boneChannels_.clear();
    // For channels on bones A, B, A this yields boneChannels_ {0, 2, 1}, with A owning [0, 2) and
    // B [2, 3).
    for (size_t r = 0; r < rest_.size(); ++r) {
        rest_[r].firstChannel = static_cast<int>(boneChannels_.size());
        for (size_t c = 0; c < channels.size(); ++c)
            if (bones[c] == static_cast<int>(r)) boneChannels_.push_back(static_cast<int>(c));
        rest_[r].endChannel = static_cast<int>(boneChannels_.size());
    }
    posed_ = false;
}

void Animator::Evaluate(float dt) {
    if (blend_.size() != channels.size()) CaptureRestPose();
    EnsureValues();
    // Written as a negation so that NaN as well as negative steps become 0.
    if (!(dt >= 0.0f)) dt = 0.0f;

    // Weights ease toward their parameters; a bone whose weights all stand still keeps its pose.
    if (!posed_)
        for (Rest& r : rest_) r.dirty = true;
    for (Blend& b : blend_) {
        const float target = b.parameter >= 0 ? values_[size_t(b.parameter)] : 0.0f;
        // At speed 8 and dt 0.02 each step covers 0.16 of the remaining gap: 0, 0.16, 0.294 toward
        // 1. The clamp stops a long frame from overshooting the target.
        const float next = b.blendSpeed > 0.0f ? Lerp(b.weight, target, Clamp01(dt * b.blendSpeed)) : target;
        if (next != b.weight && b.rest >= 0) rest_[size_t(b.rest)].dirty = true;
        b.weight = next;
    }

    // Each bone: its rest pose, then every channel's weighted turn and shift in list order.
    for (Rest& r : rest_) {
        if (!r.dirty) continue; // checked first: a bone that stays put costs no look at its handle
        Transform* bone = r.bone.get();
        if (!bone) continue;
        r.dirty = false;
        // Starting from the stored rest pose instead of the bone's present one keeps turns from
        // piling up frame after frame.
        Vector3 position = r.position;
        Quaternion rotation = r.rotation;
        for (int k = r.firstChannel; k < r.endChannel; ++k) {
            const size_t c = size_t(boneChannels_[size_t(k)]);
            const float w = blend_[c].weight;
            if (w == 0.0f) continue;
            const Shape& shape = shape_[c];
            position += shape.offset * w;
            if (shape.turn.angle != 0.0f)
                rotation = rotation * Quaternion::AngleAxisUnit(shape.turn.angle * w, shape.turn.axis);
        }
        // Without a shifting channel the position is left alone, so other code can move the bone.
        if (r.moves) bone->setLocalPosition(position);
        bone->setLocalRotation(rotation);
    }
    posed_ = true;
}

void Animator::OnLateUpdate() {
    Evaluate(world().time.deltaTime);
}

} // namespace engine
