#pragma once
// A named output group of sound sources with a gain of its own (and an optional parent group,
// whose gain multiplies in). Groups are found or made by name, so content refers to them as text
// ("Master/Vehicles").
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class AudioMixerGroup {
public:
    explicit AudioMixerGroup(std::string name) : name_(std::move(name)) {}
    /// The group of this name, made on first use; an empty name gives no group.
    static std::shared_ptr<AudioMixerGroup> Get(std::string_view name);

    const std::string& name() const { return name_; }
    float volume() const { return volume_; }
    void setVolume(float volume); ///< 0..1; NaN and negatives give 0
    const std::shared_ptr<AudioMixerGroup>& parent() const { return parent_; }
    /// Refuses a parent that would make a cycle.
    void setParent(std::shared_ptr<AudioMixerGroup> parent);
    /// Own gain times every parent's.
    float EffectiveVolume() const;

private:
    std::string name_;
    float volume_ = 1.0f;
    std::shared_ptr<AudioMixerGroup> parent_;
};

} // namespace engine
