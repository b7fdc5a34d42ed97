// The vehicle's contact handlers: which hits count, the player's collision announcement, the
// damage record, the crash sound and the spark and scratch effects from per-vehicle pools.
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/physics/Collision.h"
#include "engine/render/ParticleSystem.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_VehicleAudio.h"

#include <algorithm>

namespace {

/// Hits slower than this (m/s of relative speed at the first contact) are bumps, not crashes.
constexpr float kCrashSpeed = 5.0f;
/// Scraping slower than this (m/s) draws no scratches.
constexpr float kScratchSpeed = 2.0f;

/// Fills an empty pool with `count` copies of an effect template under `parent`, emission off.
void FillPool(std::vector<engine::Ref<engine::ParticleSystem>>& pool, const std::string& path, int count,
              engine::Transform& vehicle, engine::SceneObject* parent) {
    // A pool that already has entries is left alone, so the contact handlers can call this on
    // every hit and pay for the copies once. A failed load leaves the pool empty, and the next
    // call tries again.
    if (!pool.empty() || path.empty() || count <= 0) return;
    auto tpl = engine::Resources::Load<engine::Template>(path);
    if (!tpl) return;
    for (int i = 0; i < count; ++i) {
        engine::SceneObject* o =
            engine::Instantiate(*tpl, vehicle.position(), engine::Quaternion::identity());
        if (!o) return;
        if (parent) o->transform().SetParent(&parent->transform(), true);
        // A template without a particle system would fail the same way on each pass, so the copy
        // is destroyed and the filling ends.
        engine::ParticleSystem* ps = o->GetComponentInChildren<engine::ParticleSystem>(true);
        if (!ps) {
            engine::Object::Destroy(o);
            return;
        }
        // Copies wait with emission off until a contact handler places one and starts it.
        ps->emissionEnabled = false;
        pool.emplace_back(ps);
    }
}

} // namespace

void Orvik_CarControllerV4::OnContactBegin(const engine::Collision& collision) {
    // The comparison is negated so that a NaN speed is rejected too; a plain `< kCrashSpeed` would
    // let it through.
    if (collision.contactCount() == 0 || !(collision.relativeVelocity.magnitude() >= kCrashSpeed)) return;

    // Listeners of the announcement may destroy anything, this vehicle included.
    const engine::Ref<Orvik_CarControllerV4> self(this);
    // The announcement comes before the layer filter, so listeners also hear of hits that cause no
    // damage, sound or sparks here.
    if (Orvik_SceneManager* manager = OrvikSceneManager();
        manager && manager->activePlayerVehicle.get() == this)
        Orvik_Events::Event_OnOrvikPlayerCollision(this, collision);
    if (!self || !alive()) return;

    const engine::SceneObject* other = collision.sceneObject.get();
    // A contact without a scene object skips the filter and counts as a hit.
    if (other && !damage.damageFilter.contains(other->layer())) return;

    if (useDamage) {
        // The damage record is set up on the first hit that needs it; an empty carController marks
        // it as not yet initialized.
        if (!damage.carController) damage.Initialize(*this);
        damage.OnCollision(collision);
    }

    Orvik_VehicleAudio::CrashSound(*this, collision.impulse.magnitude());

    if (useCollisionParticles) {
        FillPool(contactSparkeList, contactSparkle(), maximumContactSparkle, transform(),
                 allContactParticles.get());
        // One hit takes one idle system, the first found. If all are playing, the hit shows no
        // sparks.
        for (auto& ref : contactSparkeList) {
            engine::ParticleSystem* ps = ref.get();
            if (!ps || ps->isPlaying()) continue;
            ps->transform().setPosition(collision.contacts.front().point);
            // Harder hits throw more sparks: an impulse of 5000 gives a rate of 10.
            ps->rateOverTime = collision.impulse.magnitude() / 500.0f;
            ps->emissionEnabled = true;
            ps->Play();
            break;
        }
    }
}

void Orvik_CarControllerV4::OnContactStay(const engine::Collision& collision) {
    if (collision.contactCount() > 0 && collision.relativeVelocity.magnitude() >= kScratchSpeed) {
        const engine::SceneObject* other = collision.sceneObject.get();
        if (other && !damage.damageFilter.contains(other->layer())) return;
        if (!useCollisionParticles) return;
        FillPool(scratchSparkeList, scratchSparkle(), maximumContactSparkle, transform(),
                 allContactParticles.get());
        // Contact i uses pool entry i, so 4 contacts with a pool of 10 use the first four entries,
        // and contacts beyond the pool size draw nothing.
        const size_t n = std::min(collision.contacts.size(), scratchSparkeList.size());
        for (size_t i = 0; i < n; ++i) {
            engine::ParticleSystem* ps = scratchSparkeList[i].get();
            // A system still playing stays at its earlier point until it finishes.
            if (!ps || ps->isPlaying()) continue;
            ps->transform().setPosition(collision.contacts[i].point);
            ps->rateOverTime = collision.relativeVelocity.magnitude();
            ps->emissionEnabled = true;
            ps->Play();
        }
        return;
    }
    // Reached when the scrape is too slow or has no contact points: emission goes off, but the
    // systems are not stopped as they are in OnContactEnd.
    for (auto& ref : scratchSparkeList)
        if (engine::ParticleSystem* ps = ref.get()) ps->emissionEnabled = false;
}

void Orvik_CarControllerV4::OnContactEnd(const engine::Collision&) {
    // The whole pool is stopped, whichever object the vehicle parted from, because entries do not
    // record which contact they serve.
    for (auto& ref : scratchSparkeList) {
        if (engine::ParticleSystem* ps = ref.get()) {
            ps->emissionEnabled = false;
            ps->Stop();
        }
    }
}
