#pragma once
// Base of the framework's components: cached access to the settings copy, the ground-material
// table, the scene manager and the vehicle controller that owns the component, plus applying the
// selected behavior preset to a vehicle.
//
// The scene-manager and controller accessors are templates defaulting to the real types so this
// header needs only their forward declarations; a caller that uses the result includes the
// class's header anyway.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

#include "engine/math/Vector3.h"

#include <memory>
#include <string_view>

namespace engine {
class AudioClip;
class AudioMixerGroup;
class AudioSource;
class AudioLowPassFilter;
class AudioHighPassFilter;
class SceneObject;
} // namespace engine

class Orvik_Settings;
class Orvik_GroundMaterials;
class Orvik_SceneManager;
class Orvik_CarControllerV4;

class Orvik_Core : public engine::Behaviour {
public:
    Orvik_Core();
    ~Orvik_Core() override;
    std::string_view typeName() const override { return "Orvik_Core"; }

    /// The settings copy (Orvik_Settings::Instance), cached; null when the asset is missing.
    static Orvik_Settings* Settings();
    /// The ground-material table (Orvik_GroundMaterials::Instance), cached; null when missing.
    static Orvik_GroundMaterials* GroundMaterials();
    /// The scene manager singleton, cached; null while the application quits.
    template <class S = Orvik_SceneManager> static S* OrvikSceneManager() {
        if (!sceneManager) sceneManager = engine::Ref<engine::Component>(S::Instance());
        return static_cast<S*>(sceneManager.get());
    }

    /// The vehicle controller on this component's object or its nearest ancestor (inactive ones
    /// included), cached; null when the component is not under a vehicle.
    template <class C = Orvik_CarControllerV4> C* CarController() {
        if (!carController) carController = engine::Ref<engine::Component>(GetComponentInParent<C>());
        return static_cast<C*>(carController.get());
    }
    template <class C = Orvik_CarControllerV4> void SetCarController(C* controller) {
        carController = engine::Ref<engine::Component>(controller);
    }

    /// Empties the three static caches (start-up hook).
    static void ResetStaticReferences();

    /// Applies the selected behavior preset to the vehicle: copies flags, steering type, curve (only
    /// for the Curve type), assister and angular damping; clamps the vehicle's own tuning into the
    /// preset's bands. Does nothing without a selected preset or without a vehicle.
    void SetBehavior(Orvik_CarControllerV4* vehicle);

    // ----- sound sources (Orvik_Core_Audio.cpp)
    /// A new sound source on a new object named `name` under the owner's "All Audio Sources" child
    /// (made when missing), at the owner's placement plus `localPosition`. Distances in metres,
    /// volume 0..1; fully positional unless both distances are 0 (then heard the same everywhere).
    /// Doppler level 0.5. `playNow` plays it at once (and on creation); `destroyWhenFinished`
    /// removes its object after the clip's length (at once without a clip). Routed to `group`
    /// when one is given.
    static engine::AudioSource* NewAudioSource(const std::shared_ptr<engine::AudioMixerGroup>& group,
                                               engine::SceneObject& owner,
                                               const engine::Vector3& localPosition, std::string_view name,
                                               float minDistance, float maxDistance, float volume,
                                               const std::shared_ptr<engine::AudioClip>& clip, bool loop,
                                               bool playNow, bool destroyWhenFinished);
    /// The same at the owner's origin; also clears the ignore-listener-pause and -volume flags.
    static engine::AudioSource* NewAudioSource(const std::shared_ptr<engine::AudioMixerGroup>& group,
                                               engine::SceneObject& owner, std::string_view name,
                                               float minDistance, float maxDistance, float volume,
                                               const std::shared_ptr<engine::AudioClip>& clip, bool loop,
                                               bool playNow, bool destroyWhenFinished);
    /// Without a mixer group.
    static engine::AudioSource* NewAudioSource(engine::SceneObject& owner,
                                               const engine::Vector3& localPosition, std::string_view name,
                                               float minDistance, float maxDistance, float volume,
                                               const std::shared_ptr<engine::AudioClip>& clip, bool loop,
                                               bool playNow, bool destroyWhenFinished);
    static engine::AudioSource* NewAudioSource(engine::SceneObject& owner, std::string_view name,
                                               float minDistance, float maxDistance, float volume,
                                               const std::shared_ptr<engine::AudioClip>& clip, bool loop,
                                               bool playNow, bool destroyWhenFinished);
    /// A low-pass filter at `cutoffFrequency` Hz on the source's object; nothing without a source.
    static engine::AudioLowPassFilter* NewLowPassFilter(engine::AudioSource* source, float cutoffFrequency);
    /// A high-pass filter at `cutoffFrequency` Hz with the given resonance; nothing without a source.
    static engine::AudioHighPassFilter* NewHighPassFilter(engine::AudioSource* source, float cutoffFrequency,
                                                          int resonance);

private:
    static std::shared_ptr<Orvik_Settings> settings;
    static std::shared_ptr<Orvik_GroundMaterials> groundMaterials;
    static engine::Ref<engine::Component> sceneManager;
    engine::Ref<engine::Component> carController;
};

/// Registers the framework's start-up hooks with the engine (settings copy, Orvik_Core caches,
/// singleton quitting flag, event subscribers). Safe to call more than once; also done during
/// static initialisation of this library.
void Orvik_RegisterStartupHooks();
