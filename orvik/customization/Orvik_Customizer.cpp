/*
 * Carries a vehicle's saved look from the settings store to its managers and back. OnCreate loads
 * the stored text into the loadout, and one of four lifecycle moments, picked by initializeMethod,
 * runs Initialize, which starts the managers in a fixed order. Save and Delete change the store's
 * entry and then ask for a flush, which is either delayed and shared or done at once. The unread
 * flag set by Load and the counter kept by ApplyingScope together decide whether Save may write.
 */
#include "orvik/customization/Orvik_Customizer.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/storage/SettingsStore.h"
#include "orvik/customization/Orvik_Customizer_CustomizationManager.h"
#include "orvik/customization/Orvik_Customizer_DecalManager.h"
#include "orvik/customization/Orvik_Customizer_NeonManager.h"
#include "orvik/customization/Orvik_Customizer_PaintManager.h"
#include "orvik/customization/Orvik_Customizer_SirenManager.h"
#include "orvik/customization/Orvik_Customizer_SpoilerManager.h"
#include "orvik/customization/Orvik_Customizer_UpgradeManager.h"
#include "orvik/customization/Orvik_Customizer_WheelManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

Orvik_Customizer::Orvik_Customizer() = default;
Orvik_Customizer::~Orvik_Customizer() = default;

void Orvik_Customizer::Describe(engine::Fields<Orvik_Customizer>& f) {
    f.field("saveFileName", &Orvik_Customizer::saveFileName);
    f.field("autoLoadLoadout", &Orvik_Customizer::autoLoadLoadout);
    f.field("autoSave", &Orvik_Customizer::autoSave);
    f.field("initializeMethod", &Orvik_Customizer::initializeMethod);
}

engine::SettingsStore& Orvik_Customizer::Store() {
    return engine::SettingsStore::Default();
}

// ------------------------------------------------------------------------------------------ managers

namespace {
// Searches only while the cached reference is empty, so a manager is looked up once and then
// reused. A failed search caches nothing and is repeated on the next call. The result may be null,
// which is why callers in this class test it before use.
template <class T> T* FindCached(Orvik_Customizer& c, engine::Ref<T>& cache) {
    if (!cache) cache = c.GetComponentInChildren<T>(true);
    return cache.get();
}
} // namespace

Orvik_Customizer_PaintManager* Orvik_Customizer::PaintManager() {
    return FindCached(*this, _paintManager);
}
Orvik_Customizer_WheelManager* Orvik_Customizer::WheelManager() {
    return FindCached(*this, _wheelManager);
}
Orvik_Customizer_UpgradeManager* Orvik_Customizer::UpgradeManager() {
    return FindCached(*this, _upgradeManager);
}
Orvik_Customizer_SpoilerManager* Orvik_Customizer::SpoilerManager() {
    return FindCached(*this, _spoilerManager);
}
Orvik_Customizer_SirenManager* Orvik_Customizer::SirenManager() {
    return FindCached(*this, _sirenManager);
}
Orvik_Customizer_CustomizationManager* Orvik_Customizer::CustomizationManager() {
    return FindCached(*this, _customizationManager);
}
Orvik_Customizer_DecalManager* Orvik_Customizer::DecalManager() {
    return FindCached(*this, _decalManager);
}
Orvik_Customizer_NeonManager* Orvik_Customizer::NeonManager() {
    return FindCached(*this, _neonManager);
}

// ------------------------------------------------------------------------------------------ lifecycle

void Orvik_Customizer::OnCreate() {
    // None skips loading as well as initialization, so Load and Initialize must then be called
    // from elsewhere.
    if (initializeMethod == InitializeMethod::None) return;
    // Loading comes first so that an Initialize in this same call, or at a later moment, already
    // sees the stored loadout.
    if (autoLoadLoadout) Load();
    if (initializeMethod == InitializeMethod::OnCreation) Initialize();
}

void Orvik_Customizer::OnEnable() {
    // Runs again each time the component is enabled, unlike the other modes.
    if (initializeMethod == InitializeMethod::OnEnabling) Initialize();
}

void Orvik_Customizer::OnStart() {
    if (initializeMethod == InitializeMethod::OnFirstFrame)
        Initialize();
    else if (initializeMethod == InitializeMethod::DelayedByPhysicsStep)
        StartRoutine(InitializeAfterPhysicsStep());
}

engine::Routine Orvik_Customizer::InitializeAfterPhysicsStep() {
    co_await engine::NextPhysicsStep{};
    Initialize();
}

void Orvik_Customizer::OnDisable() {
    // A stopped routine never reaches its own reset of this flag. Left true, it would make
    // RequestPrefsFlush return early after re-enabling, and no delayed flush would start.
    flushRoutineRunning = false; // the engine stops this component's routines
    FlushPrefs();
}

void Orvik_Customizer::OnApplicationPause(bool paused) {
    if (paused) FlushPrefs();
}

void Orvik_Customizer::OnApplicationFocus(bool focused) {
    if (!focused) FlushPrefs();
}

void Orvik_Customizer::Reset() {
    // Without a controller on a parent, the current name stays.
    if (Orvik_CarControllerV4* car = GetComponentInParent<Orvik_CarControllerV4>())
        saveFileName = car->sceneObject().name();
}

// ------------------------------------------------------------------------------------------ operations

void Orvik_Customizer::Load() {
    engine::SettingsStore& store = Store();
    if (!store.HasKey(saveFileName)) return;
    const std::string text = store.GetString(saveFileName);
    // Parsing goes into a separate object, so a failed read cannot leave the live loadout half
    // changed.
    Orvik_Customizer_Loadout read;
    std::string why;
    if (Orvik_Customizer_Loadout::FromJson(text, read, why)) {
        loadout = std::make_shared<Orvik_Customizer_Loadout>(std::move(read));
        unreadEntry_ = false;
        return;
    }
    unreadEntry_ = true;
    engine::LogWarning("Orvik: the stored loadout \"" + saveFileName + "\" cannot be read (" + why +
                       "); the vehicle keeps its authored look and the stored text is left as it is");
}

void Orvik_Customizer::Initialize() {
    if (!loadout) loadout = std::make_shared<Orvik_Customizer_Loadout>();
    // Covers the calls below, so a Save made during them sees applying_ above zero.
    ApplyingScope applying(this);
    if (auto* m = PaintManager()) m->Initialize();
    if (auto* m = WheelManager()) m->Initialize();
    if (auto* m = UpgradeManager()) m->Initialize();
    if (auto* m = SpoilerManager()) m->Initialize();
    if (auto* m = SirenManager()) m->Initialize();
    if (auto* m = CustomizationManager()) m->StartRoutine(m->InitializeDelayed());
    if (auto* m = DecalManager()) m->Initialize();
    if (auto* m = NeonManager()) m->Initialize();
}

Orvik_Customizer_Loadout& Orvik_Customizer::GetLoadout() {
    if (!loadout) loadout = std::make_shared<Orvik_Customizer_Loadout>();
    return *loadout;
}

void Orvik_Customizer::Save() {
    if (!loadout) loadout = std::make_shared<Orvik_Customizer_Loadout>();
    // Re-applying a loadout that replaced an unreadable entry must not overwrite that entry.
    if (unreadEntry_ && applying_ > 0) return;
    unreadEntry_ = false;
    Store().SetString(saveFileName, loadout->ToJson());
    RequestPrefsFlush();
}

void Orvik_Customizer::RequestPrefsFlush() {
    pendingPrefsFlush = true;
    if (alive() && isActiveAndEnabled()) {
        // The running routine will serve this request too. Requests at 0, 0.2 and 0.4 s share the
        // flush at 0.5 s, and one at 0.6 s starts a new wait.
        if (flushRoutineRunning) return;
        flushRoutineRunning = true;
        StartRoutine(FlushPrefsDelayed());
        return;
    }
    // An inactive component cannot rely on a delayed routine, so the store is flushed at once.
    pendingPrefsFlush = false;
    Store().Flush();
}

void Orvik_Customizer::FlushPrefs() {
    if (!pendingPrefsFlush) return;
    pendingPrefsFlush = false;
    Store().Flush();
}

engine::Routine Orvik_Customizer::FlushPrefsDelayed() {
    co_await engine::WaitForSecondsRealtime{PrefsFlushDelay};
    // Cleared before flushing so that a later request can schedule a new routine. The pending flag
    // is checked again because FlushPrefs may have done the work during the wait.
    flushRoutineRunning = false;
    if (pendingPrefsFlush) {
        pendingPrefsFlush = false;
        Store().Flush();
    }
}

void Orvik_Customizer::Delete() {
    unreadEntry_ = false;
    Store().DeleteKey(saveFileName);
    RequestPrefsFlush();
    // The fresh loadout is in place before any manager restores, so GetLoadout no longer returns
    // the deleted settings. Other holders of the old pointer keep the old object.
    loadout = std::make_shared<Orvik_Customizer_Loadout>();
    if (auto* m = PaintManager()) m->Restore();
    if (auto* m = WheelManager()) m->Restore();
    if (auto* m = UpgradeManager()) m->Restore();
    if (auto* m = SpoilerManager()) m->Restore();
    if (auto* m = SirenManager()) m->Restore();
    if (auto* m = CustomizationManager()) m->Restore();
    if (auto* m = DecalManager()) m->Restore();
    if (auto* m = NeonManager()) m->Restore();
}

void Orvik_Customizer::Refresh(engine::Component* component) {
    if (loadout) loadout->UpdateLoadout(component);
}

// Touches only spoilers, sirens, decals and neons; the loadout is not changed here, and ShowAll
// addresses the same four managers.
void Orvik_Customizer::HideAll() {
    if (auto* m = SpoilerManager()) m->DisableAll();
    if (auto* m = SirenManager()) m->DisableAll();
    if (auto* m = DecalManager()) m->DisableAll();
    if (auto* m = NeonManager()) m->DisableAll();
}

void Orvik_Customizer::ShowAll() {
    if (auto* m = SpoilerManager()) m->EnableAll();
    if (auto* m = SirenManager()) m->EnableAll();
    if (auto* m = DecalManager()) m->EnableAll();
    if (auto* m = NeonManager()) m->EnableAll();
}

// A counter rather than a flag lets scopes nest: two of them take it from 0 to 2, and saves stay
// held back until both have ended.
Orvik_Customizer::ApplyingScope::ApplyingScope(Orvik_Customizer* c) : customizer_(c) {
    if (c) ++c->applying_;
}
Orvik_Customizer::ApplyingScope::~ApplyingScope() {
    // Looks the customizer up again through the reference, and skips the decrement if it yields
    // none.
    if (Orvik_Customizer* c = customizer_.get()) --c->applying_;
}
