#include "engine/anim/Animator.h"

#include "engine/core/Core.h"

#include <algorithm>
#include <cmath>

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

int Animator::Find(std::string_view name) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

void Animator::EnsureValues() {
    while (values_.size() < parameters.size()) {
        const AnimatorParameter& p = parameters[values_.size()];
        const float v = std::isfinite(p.defaultValue) ? p.defaultValue : 0.0f;
        values_.push_back(p.type == AnimatorParameterType::Bool ? (v != 0.0f ? 1.0f : 0.0f) : v);
    }
    values_.resize(parameters.size());
}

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
    channelRest_.assign(channels.size(), -1);
    channelParameter_.assign(channels.size(), -1);
    weights_.assign(channels.size(), 0.0f);
    turns_.assign(channels.size(), Turn{});
    for (size_t c = 0; c < channels.size(); ++c) {
        channelParameter_[c] = Find(channels[c].parameter);
        Quaternion full = Quaternion::Euler(channels[c].rotation);
        if (full.w < 0) full = {-full.x, -full.y, -full.z, -full.w}; // the short way round
        const Vector3 v{full.x, full.y, full.z};
        const float s = v.magnitude();
        if (s > 1e-7f && std::isfinite(s)) turns_[c] = {v / s, 2.0f * std::atan2(s, full.w) * kRad2Deg};
        Transform* bone = channels[c].bone.get();
        if (!bone) continue;
        int r = -1;
        for (size_t k = 0; k < rest_.size(); ++k)
            if (rest_[k].bone.get() == bone) r = static_cast<int>(k);
        if (r < 0) {
            r = static_cast<int>(rest_.size());
            rest_.push_back({Ref<Transform>(bone), bone->localPosition(), bone->localRotation()});
        }
        channelRest_[c] = r;
        if (channels[c].offset != Vector3{}) rest_[size_t(r)].moves = true;
    }
    posed_ = false;
}

void Animator::Evaluate(float dt) {
    if (channelRest_.size() != channels.size()) CaptureRestPose();
    EnsureValues();
    if (!(dt >= 0.0f)) dt = 0.0f;

    // Weights ease toward their parameters; a bone whose weights all stand still keeps its pose.
    if (!posed_)
        for (Rest& r : rest_) r.dirty = true;
    for (size_t c = 0; c < channels.size(); ++c) {
        const int p = channelParameter_[c];
        const float target = p >= 0 ? values_[size_t(p)] : 0.0f;
        const float speed = channels[c].blendSpeed;
        float& w = weights_[c];
        const float next =
            speed > 0.0f && std::isfinite(speed) ? Lerp(w, target, Clamp01(dt * speed)) : target;
        if (next != w && channelRest_[c] >= 0) rest_[size_t(channelRest_[c])].dirty = true;
        w = next;
    }

    // Each bone: its rest pose, then every channel's weighted turn and shift in list order.
    for (size_t r = 0; r < rest_.size(); ++r) {
        Transform* bone = rest_[r].bone.get();
        if (!bone || !rest_[r].dirty) continue;
        rest_[r].dirty = false;
        Vector3 position = rest_[r].position;
        Quaternion rotation = rest_[r].rotation;
        for (size_t c = 0; c < channels.size(); ++c) {
            if (channelRest_[c] != static_cast<int>(r) || weights_[c] == 0.0f) continue;
            const float w = weights_[c];
            position += channels[c].offset * w;
            if (turns_[c].angle != 0.0f)
                rotation = rotation * Quaternion::AngleAxisUnit(turns_[c].angle * w, turns_[c].axis);
        }
        if (rest_[r].moves) bone->setLocalPosition(position);
        bone->setLocalRotation(rotation);
    }
    posed_ = true;
}

void Animator::OnLateUpdate() {
    Evaluate(world().time.deltaTime);
}

} // namespace engine
