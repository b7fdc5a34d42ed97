/*
 * Applies the demo's options and keeps them in the default settings store. The setters vet a value
 * before storing it, and Restore checks the ranges again because the store may hold other values.
 * Quality, behavior and controller are applied first and then stored; volume is stored first and
 * ApplyVolume reads it back through Volume().
 */
#include "orvik/demo/Orvik_StoredOptions.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Core.h"
#include "engine/render/Renderer.h"
#include "engine/storage/SettingsStore.h"
#include "orvik/foundation/Orvik.h"
#include "orvik/foundation/Orvik_Settings.h"

#include <algorithm>
#include <cmath>

namespace {

engine::SettingsStore& Store() {
    return engine::SettingsStore::Default();
}

// Without settings no index counts as existing, so nothing is applied or stored.
bool BehaviorExists(int index) {
    const Orvik_Settings* settings = Orvik_Settings::Instance();
    return settings && index >= 0 && static_cast<size_t>(index) < settings->behaviorTypes.size();
}

} // namespace

void Orvik_StoredOptions::SetQuality(int level) {
    // Clamped, not refused: 7 becomes 5 and -1 becomes 0, and the clamped level is what gets
    // stored.
    level = std::clamp(level, 0, 5);
    engine::Renderer::SetQuality(level);
    Store().SetInt(kQualityKey, level);
}

void Orvik_StoredOptions::SetBehavior(int index) {
    if (!BehaviorExists(index)) return;
    Orvik::SetBehavior(index);
    Store().SetInt(kBehaviorKey, index);
}

void Orvik_StoredOptions::SetMobileController(int index) {
    if (index < 0 || index > 3) return;
    Orvik::SetMobileController(static_cast<Orvik_Settings::MobileController>(index));
    Store().SetInt(kMobileControllerKey, index);
}

void Orvik_StoredOptions::SetVolume(float volume) {
    // Tested before clamping, because NaN compares false with both bounds and would pass through
    // the clamp.
    if (std::isnan(volume)) return;
    Store().SetFloat(kVolumeKey, std::clamp(volume, 0.0f, 1.0f));
    ApplyVolume();
}

float Orvik_StoredOptions::Volume() {
    const float v = Store().GetFloat(kVolumeKey, 1.0f);
    // A stored value that is infinite or NaN counts as full volume.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
}

void Orvik_StoredOptions::ApplyVolume() {
    engine::World* world = engine::World::currentOrNull();
    if (auto* audio = world ? world->GetSubsystem<engine::AudioSystem>() : nullptr)
        audio->setListenerVolume(Volume());
}

void Orvik_StoredOptions::Restore(bool keepQuality) {
    engine::SettingsStore& store = Store();
    if (!keepQuality && store.HasKey(kQualityKey)) {
        const int q = store.GetInt(kQualityKey, engine::Renderer::quality());
        // An out-of-range level is skipped here and leaves the renderer's quality as it is, unlike
        // the clamp in SetQuality.
        if (q >= 0 && q <= 5) engine::Renderer::SetQuality(q);
    }
    if (store.HasKey(kBehaviorKey)) {
        const int b = store.GetInt(kBehaviorKey, 0);
        // Straight into the settings copy: no scene needs telling before the first one loads.
        if (Orvik_Settings* settings = Orvik_Settings::Instance(); settings && BehaviorExists(b)) {
            settings->overrideBehavior = true;
            settings->behaviorSelectedIndex = b;
        }
    }
    if (store.HasKey(kMobileControllerKey)) {
        const int c = store.GetInt(kMobileControllerKey, 0);
        if (c >= 0 && c <= 3) Orvik::SetMobileController(static_cast<Orvik_Settings::MobileController>(c));
    }
    // Runs even when no volume is stored; Volume() then gives 1.
    ApplyVolume();
}
