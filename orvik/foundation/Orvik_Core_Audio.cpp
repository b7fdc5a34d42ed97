// The sound-source and filter factories of the framework's base class.
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioFilter.h"
#include "engine/audio/AudioMixerGroup.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Core.h"
#include "orvik/foundation/Orvik_Core.h"

namespace {

// Used both to find the holder and to name a new one; the two must match, or each new source would
// add another holder.
constexpr std::string_view kAllAudioSources = "All Audio Sources";

// Shared body of the four NewAudioSource forms. A null localPosition leaves the source at the
// owner's origin, a null group leaves the output unrouted, and clearIgnoreFlags decides whether
// the two listener flags are touched at all.
engine::AudioSource* Create(const std::shared_ptr<engine::AudioMixerGroup>& group, engine::SceneObject& owner,
                            const engine::Vector3* localPosition, std::string_view name, float minDistance,
                            float maxDistance, float volume, const std::shared_ptr<engine::AudioClip>& clip,
                            bool loop, bool playNow, bool destroyWhenFinished, bool clearIgnoreFlags) {
    engine::SceneObject* object = engine::SceneObject::Create(std::string(name));
    engine::Transform& ownerTransform = owner.transform();
    // The holder is looked up by name on every call and made only when missing, so later sources
    // of the same owner share it.
    engine::Transform* holder = ownerTransform.Find(kAllAudioSources);
    if (!holder) {
        engine::SceneObject* all = engine::SceneObject::Create(std::string(kAllAudioSources));
        all->transform().SetParent(&ownerTransform, false);
        holder = &all->transform();
    }
    object->transform().SetParent(holder, false);
    // Places the source in world space at the owner, which holds even if the holder child has been
    // moved away from the owner's origin.
    object->transform().SetPositionAndRotation(ownerTransform.position(), ownerTransform.rotation());
    // Runs after the world placement and replaces the position it set, while the rotation stays.
    // The offset is measured from the holder, so it equals an offset from the owner only while the
    // holder sits at the owner's origin.
    if (localPosition) object->transform().setLocalPosition(*localPosition);

    engine::AudioSource* source = object->AddComponent<engine::AudioSource>();
    source->Stop(); // nothing plays before it is set up
    if (group) source->setOutputAudioMixerGroup(group);
    source->setMinDistance(minDistance);
    source->setMaxDistance(maxDistance);
    source->setVolume(volume);
    source->setClip(clip);
    source->setLoop(loop);
    source->setDopplerLevel(0.5f);
    // Both distances must be exactly zero for a non-positional sound: 0 and 0 give a blend of 0,
    // while 0 and 50 or 5 and 50 give 1.
    source->setSpatialBlend(minDistance == 0.0f && maxDistance == 0.0f ? 0.0f : 1.0f);
    if (clearIgnoreFlags) {
        source->setIgnoreListenerPause(false);
        source->setIgnoreListenerVolume(false);
    }
    source->setPlayOnAwake(playNow);
    // Playback starts only here, after clip, volume, loop and routing are set.
    if (playNow) source->Play();
    // The delay is one clip length even for a looping source: a 2.5 second clip is removed after
    // 2.5 seconds. Callers must not keep the returned pointer beyond that time, and without a clip
    // the delay is zero.
    if (destroyWhenFinished) engine::Object::Destroy(object, clip ? clip->length() : 0.0f);
    return source;
}

} // namespace

engine::AudioSource* Orvik_Core::NewAudioSource(const std::shared_ptr<engine::AudioMixerGroup>& group,
                                                engine::SceneObject& owner,
                                                const engine::Vector3& localPosition, std::string_view name,
                                                float minDistance, float maxDistance, float volume,
                                                const std::shared_ptr<engine::AudioClip>& clip, bool loop,
                                                bool playNow, bool destroyWhenFinished) {
    // Passing false leaves the listener flags as the new component has them.
    return Create(group, owner, &localPosition, name, minDistance, maxDistance, volume, clip, loop, playNow,
                  destroyWhenFinished, false);
}

engine::AudioSource* Orvik_Core::NewAudioSource(const std::shared_ptr<engine::AudioMixerGroup>& group,
                                                engine::SceneObject& owner, std::string_view name,
                                                float minDistance, float maxDistance, float volume,
                                                const std::shared_ptr<engine::AudioClip>& clip, bool loop,
                                                bool playNow, bool destroyWhenFinished) {
    // The null position keeps the source at the owner's placement, and the final true is what
    // clears the two listener flags.
    return Create(group, owner, nullptr, name, minDistance, maxDistance, volume, clip, loop, playNow,
                  destroyWhenFinished, true);
}

engine::AudioSource* Orvik_Core::NewAudioSource(engine::SceneObject& owner,
                                                const engine::Vector3& localPosition, std::string_view name,
                                                float minDistance, float maxDistance, float volume,
                                                const std::shared_ptr<engine::AudioClip>& clip, bool loop,
                                                bool playNow, bool destroyWhenFinished) {
    return Create(nullptr, owner, &localPosition, name, minDistance, maxDistance, volume, clip, loop, playNow,
                  destroyWhenFinished, false);
}

engine::AudioSource* Orvik_Core::NewAudioSource(engine::SceneObject& owner, std::string_view name,
                                                float minDistance, float maxDistance, float volume,
                                                const std::shared_ptr<engine::AudioClip>& clip, bool loop,
                                                bool playNow, bool destroyWhenFinished) {
    // Unlike the form with a mixer group and no position, this one leaves the listener flags
    // alone.
    return Create(nullptr, owner, nullptr, name, minDistance, maxDistance, volume, clip, loop, playNow,
                  destroyWhenFinished, false);
}

// The filter goes on the source's own object, so it is removed along with that object. Each call
// adds another component instead of looking for an existing one, so call it once per source and
// keep the result to change the cutoff later.
engine::AudioLowPassFilter* Orvik_Core::NewLowPassFilter(engine::AudioSource* source, float cutoffFrequency) {
    if (!source) return nullptr;
    auto* filter = source->sceneObject().AddComponent<engine::AudioLowPassFilter>();
    filter->setCutoffFrequency(cutoffFrequency);
    return filter;
}

engine::AudioHighPassFilter* Orvik_Core::NewHighPassFilter(engine::AudioSource* source, float cutoffFrequency,
                                                           int resonance) {
    if (!source) return nullptr;
    auto* filter = source->sceneObject().AddComponent<engine::AudioHighPassFilter>();
    filter->setCutoffFrequency(cutoffFrequency);
    // The filter takes a float, but the parameter is an int, so only whole resonance values can be
    // set through this factory.
    filter->setResonance(static_cast<float>(resonance));
    return filter;
}
