#pragma once
// A CPU particle system: emits particles from its object's position (within a cone around its
// forward axis), moves them with gravity and drag, and draws them as camera-facing quads.
// Particles live in world space, so a moving emitter leaves them behind.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/render/Material.h"

#include <memory>
#include <string_view>
#include <vector>

namespace engine {

struct Particle {
    Vector3 position;
    Vector3 velocity;
    Color color;
    float size = 1;
    float lifetime = 1;  ///< seconds in total
    float remaining = 1; ///< seconds left
    float rotation = 0;  ///< degrees
};

class ParticleSystem : public Behaviour {
public:
    ParticleSystem();
    ~ParticleSystem() override;
    std::string_view typeName() const override { return "ParticleSystem"; }

    // --- emission ---
    bool emissionEnabled = true;
    float rateOverTime = 10.0f;    ///< particles per second while playing
    float rateOverDistance = 0.0f; ///< particles per metre the emitter moves
    float startSpeed = 5.0f;       ///< m/s along the emission direction
    float startSize = 1.0f;        ///< metres
    Color startColor{1, 1, 1, 1};
    float startLifetime = 5.0f;    ///< seconds
    float coneAngle = 25.0f;       ///< half-angle of the emission cone, degrees
    float gravityModifier = 0.0f;  ///< multiples of 9.81 m/s² downward
    float drag = 0.0f;             ///< 1/s velocity loss
    float sizeOverLifetime = 1.0f; ///< size multiplier at the end of life
    bool fadeOut = true;           ///< alpha falls to 0 over the lifetime
    int maxParticles = 1000;
    bool looping = true;
    float duration = 5.0f; ///< seconds; a non-looping system stops emitting after it
    bool playOnAwake = true;

    std::shared_ptr<Material> material; ///< default: additive soft dots
    AssetRef<Material> materialAsset;   ///< content: adopted when `material` is empty

    void Play();
    /// Stops emitting; live particles fade out on their own unless `clear`.
    void Stop(bool clear = false);
    void Pause() { paused_ = true; }
    void Clear() { particles_.clear(); }
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    bool isEmitting() const { return playing_ && emissionEnabled; }
    /// Emits `count` particles at once (bursts), playing or not.
    void Emit(int count);
    /// Advances by dt seconds (called once per frame by the world; tests may call it directly).
    void Simulate(float dt);

    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }

    void OnEnable() override;
    void OnUpdate() override;
    static void Describe(Fields<ParticleSystem>& f);
    void internalActivate() override;
    void internalDeactivate() override;

private:
    void spawn();
    std::vector<Particle> particles_;
    bool playing_ = false;
    bool paused_ = false;
    bool awoken_ = false;
    float emitAccumulator_ = 0;
    float playTime_ = 0;
    Vector3 lastPosition_{};
    bool hasLastPosition_ = false;
    uint32_t rng_ = 0x1234567u;
};

} // namespace engine
