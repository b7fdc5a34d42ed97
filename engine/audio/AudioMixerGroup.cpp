/*
 * Keeps a process-wide table of named groups and multiplies gains up the parent chain. The table's
 * lock covers Get, not volumes or parents.
 */
#include "engine/audio/AudioMixerGroup.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace engine {

std::shared_ptr<AudioMixerGroup> AudioMixerGroup::Get(std::string_view name) {
    if (name.empty()) return nullptr;
    static std::mutex mutex;
    // The table holds a reference to each group, so a group and its volume outlive the sources
    // using it.
    static std::map<std::string, std::shared_ptr<AudioMixerGroup>, std::less<>> groups;
    std::lock_guard lock(mutex);
    auto it = groups.find(name);
    if (it == groups.end())
        it = groups.emplace(std::string(name), std::make_shared<AudioMixerGroup>(std::string(name))).first;
    return it->second;
}

void AudioMixerGroup::setVolume(float volume) {
    volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

void AudioMixerGroup::setParent(std::shared_ptr<AudioMixerGroup> parent) {
    // Starts at the new parent itself, so a group cannot become its own parent; EffectiveVolume's
    // walk relies on the chain ending.
    for (const AudioMixerGroup* p = parent.get(); p; p = p->parent_.get())
        if (p == this) return;
    parent_ = std::move(parent);
}

float AudioMixerGroup::EffectiveVolume() const {
    float v = volume_;
    for (const AudioMixerGroup* p = parent_.get(); p; p = p->parent_.get()) v *= p->volume_;
    return v;
}

} // namespace engine
