/*
 * Runs a particle emitter on the CPU. OnUpdate hands the frame time to Simulate, which ages and
 * moves the live particles first and then converts the emission rates into whole calls of spawn.
 * New particles therefore start at the emitter and first move on the next step. Emit reaches spawn
 * directly, whatever the play state. After Stop the remaining particles keep moving, while a pause
 * freezes movement and timed emission alike.
 */
#include "engine/render/ParticleSystem.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderRegistry.h"

#include <algorithm>
#include <cmath>

namespace engine {

ORVIK_REGISTER_COMPONENT(ParticleSystem)

void ParticleSystem::Describe(Fields<ParticleSystem>& f) {
    f.field("emissionEnabled", &ParticleSystem::emissionEnabled);
    f.field("rateOverTime", &ParticleSystem::rateOverTime);
    f.field("rateOverDistance", &ParticleSystem::rateOverDistance);
    f.field("startSpeed", &ParticleSystem::startSpeed);
    f.field("startSize", &ParticleSystem::startSize);
    f.field("startColor", &ParticleSystem::startColor);
    f.field("startLifetime", &ParticleSystem::startLifetime);
    f.field("coneAngle", &ParticleSystem::coneAngle);
    f.field("gravityModifier", &ParticleSystem::gravityModifier);
    f.field("drag", &ParticleSystem::drag);
    f.field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime);
    f.field("fadeOut", &ParticleSystem::fadeOut);
    f.field("maxParticles", &ParticleSystem::maxParticles);
    f.field("looping", &ParticleSystem::looping);
    f.field("duration", &ParticleSystem::duration);
    f.field("playOnAwake", &ParticleSystem::playOnAwake);
    f.field("material", &ParticleSystem::materialAsset);
}

ParticleSystem::ParticleSystem() = default;
ParticleSystem::~ParticleSystem() {
    RenderRegistry::remove(RenderRegistry::get().particles, this);
}

void ParticleSystem::internalActivate() {
    if (!material && materialAsset.asset) material = materialAsset.asset;
    RenderRegistry::add(RenderRegistry::get().particles, this);
}
void ParticleSystem::internalDeactivate() {
    RenderRegistry::remove(RenderRegistry::get().particles, this);
}

void ParticleSystem::OnEnable() {
    // Only the first enable can start playback, so disabling and re-enabling does not restart a
    // stopped system.
    if (!awoken_) {
        awoken_ = true;
        if (playOnAwake) Play();
    }
}

void ParticleSystem::Play() {
    // Resuming from a pause keeps the elapsed time, since playing_ is still true; after Stop it
    // restarts at 0. Forgetting the last position keeps distance covered in between from being
    // emitted as a burst.
    if (!playing_) playTime_ = 0;
    playing_ = true;
    paused_ = false;
    hasLastPosition_ = false;
}

void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    paused_ = false;
    emitAccumulator_ = 0;
    if (clear) particles_.clear();
}

namespace {
float finiteOr(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}
} // namespace

void ParticleSystem::Emit(int count) {
    count = std::clamp(count, 0, 100000);
    for (int i = 0; i < count; ++i) spawn();
}

void ParticleSystem::spawn() {
    int cap = std::clamp(maxParticles, 0, 100000);
    // When full, the new particle is dropped and the old ones stay.
    if (int(particles_.size()) >= cap) return;
    auto rnd = [this] {
        // Xorshift generator: the state must never be 0, which would map to itself. The low 24
        // bits fit a float exactly and give 0 to 1, both ends included.
        rng_ ^= rng_ << 13, rng_ ^= rng_ >> 17, rng_ ^= rng_ << 5;
        return (rng_ & 0xFFFFFF) / float(0xFFFFFF);
    };
    const Transform& t = transform();
    // A direction inside the cone around forward.
    float cone = std::clamp(finiteOr(coneAngle, 25), 0.0f, 180.0f) * kDeg2Rad;
    // Drawing the cosine evenly spreads directions evenly over the cone's cap instead of crowding
    // its axis. A 60° cone draws cosA from 0.5 to 1.
    float cosA = 1 - rnd() * (1 - std::cos(cone)), sinA = std::sqrt(std::max(0.0f, 1 - cosA * cosA));
    float phi = rnd() * 2 * kPi;
    Vector3 local{sinA * std::cos(phi), sinA * std::sin(phi), cosA};
    Vector3 dir = t.rotation() * local;
    Particle p;
    p.position = t.position();
    p.velocity = dir * finiteOr(startSpeed, 0);
    p.color = startColor;
    p.size = std::max(0.0f, finiteOr(startSize, 1));
    p.lifetime = p.remaining = std::max(0.001f, finiteOr(startLifetime, 1));
    p.rotation = rnd() * 360;
    particles_.push_back(p);
}

void ParticleSystem::OnUpdate() {
    Simulate(Time::deltaTime());
}

void ParticleSystem::Simulate(float dt) {
    if (!std::isfinite(dt) || dt <= 0 || paused_) return;
    // After a long stall the system advances by one second at most.
    dt = std::min(dt, 1.0f);
    // Age and move.
    const float g = -9.81f * finiteOr(gravityModifier, 0);
    // Exponential decay cannot reverse the velocity and does not depend on step size: drag 2 over
    // 0.5 s gives 0.368, as do two steps of 0.25 s (0.607 squared).
    const float dragFactor = std::exp(-std::max(0.0f, finiteOr(drag, 0)) * dt);
    size_t w = 0;
    for (size_t i = 0; i < particles_.size(); ++i) {
        Particle& p = particles_[i];
        p.remaining -= dt;
        if (p.remaining <= 0) continue;
        p.velocity.y += g * dt;
        p.velocity = p.velocity * dragFactor;
        p.position += p.velocity * dt;
        // Survivors slide down over expired entries, keeping their order; w never passes i.
        particles_[w++] = p;
    }
    particles_.resize(w);
    // Emit.
    if (!playing_) return;
    playTime_ += dt;
    if (!looping && playTime_ > std::max(0.0f, finiteOr(duration, 0))) {
        playing_ = false;
        return;
    }
    if (!emissionEnabled) return;
    emitAccumulator_ += std::clamp(finiteOr(rateOverTime, 0), 0.0f, 100000.0f) * dt;
    Vector3 pos = transform().position();
    if (hasLastPosition_ && rateOverDistance > 0 && std::isfinite(rateOverDistance))
        emitAccumulator_ += std::min(1000.0f, (pos - lastPosition_).magnitude() * rateOverDistance);
    lastPosition_ = pos;
    hasLastPosition_ = true;
    // The fraction carries over: at 10 per second and 0.016 s steps, the seventh step reaches
    // 1.12, spawns one and keeps 0.12.
    int n = int(emitAccumulator_);
    emitAccumulator_ -= n;
    for (int i = 0; i < n; ++i) spawn();
}

} // namespace engine
