#pragma once
// The per-vehicle customization component. It owns the vehicle's loadout, reads it from the
// stored-settings store when the vehicle is created, hands it to the managers in a fixed order and
// writes it back as JSON text whenever a manager reports a change. Writing is immediate (memory);
// reaching the file is coalesced into one flush half a second (real time) after the first request,
// and forced when the component is disabled or the application pauses or loses focus. A flush is
// one SQLite transaction, so a crash keeps every key's whole old or whole new text.
//
// A stored entry that cannot be read (not JSON, wrong types, unknown members) leaves the fresh
// loadout (the authored look) in place with one log line naming the key, and the stored text stays
// as it is until the player changes something: the writes that merely re-apply the loadout during
// initialization are held back for such a key.
#include "engine/assets/Reflection.h"
#include "engine/core/Routine.h"
#include "orvik/customization/Orvik_Customizer_Loadout.h"
#include "orvik/foundation/Orvik_Core.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine {
template <class T> class Fields;
class SettingsStore;
} // namespace engine

class Orvik_Customizer_PaintManager;
class Orvik_Customizer_WheelManager;
class Orvik_Customizer_UpgradeManager;
class Orvik_Customizer_SpoilerManager;
class Orvik_Customizer_SirenManager;
class Orvik_Customizer_CustomizationManager;
class Orvik_Customizer_DecalManager;
class Orvik_Customizer_NeonManager;

class Orvik_Customizer : public Orvik_Core {
public:
    enum class InitializeMethod : int32_t {
        OnCreation = 0,
        OnEnabling = 1,
        OnFirstFrame = 2,
        DelayedByPhysicsStep = 3,
        None = 4
    };

    Orvik_Customizer();
    ~Orvik_Customizer() override;
    std::string_view typeName() const override { return "Orvik_Customizer"; }
    static void Describe(engine::Fields<Orvik_Customizer>& f);

    // ----- fields (declaration order)
    std::string saveFileName; ///< key of the loadout in the store, used exactly as written
    bool autoLoadLoadout = true;
    bool autoSave = true;
    InitializeMethod initializeMethod = InitializeMethod::OnFirstFrame;
    std::shared_ptr<Orvik_Customizer_Loadout> loadout = std::make_shared<Orvik_Customizer_Loadout>();
    engine::Ref<Orvik_Customizer_PaintManager> _paintManager;
    engine::Ref<Orvik_Customizer_WheelManager> _wheelManager;
    engine::Ref<Orvik_Customizer_UpgradeManager> _upgradeManager;
    engine::Ref<Orvik_Customizer_SpoilerManager> _spoilerManager;
    engine::Ref<Orvik_Customizer_SirenManager> _sirenManager;
    engine::Ref<Orvik_Customizer_CustomizationManager> _customizationManager;
    engine::Ref<Orvik_Customizer_DecalManager> _decalManager;
    engine::Ref<Orvik_Customizer_NeonManager> _neonManager;
    bool pendingPrefsFlush = false;                ///< a flush of the store is owed
    static constexpr float PrefsFlushDelay = 0.5f; ///< s of real time before the coalesced flush
    bool flushRoutineRunning = false;              ///< the delayed flush is scheduled

    // ----- managers: the cache, else the first one on this object or below (inactive included)
    Orvik_Customizer_PaintManager* PaintManager();
    Orvik_Customizer_WheelManager* WheelManager();
    Orvik_Customizer_UpgradeManager* UpgradeManager();
    Orvik_Customizer_SpoilerManager* SpoilerManager();
    Orvik_Customizer_SirenManager* SirenManager();
    Orvik_Customizer_CustomizationManager* CustomizationManager();
    Orvik_Customizer_DecalManager* DecalManager();
    Orvik_Customizer_NeonManager* NeonManager();

    // ----- operations
    void Load();
    void Initialize();
    Orvik_Customizer_Loadout& GetLoadout();
    void Save();
    void RequestPrefsFlush();
    void FlushPrefs();
    engine::Routine FlushPrefsDelayed();
    void Delete();
    void Refresh(engine::Component* component);
    void HideAll();
    void ShowAll();
    /// Editor reset: saveFileName ← the vehicle controller's object name.
    void Reset();

    /// The store loadouts live in (the process's default settings store).
    static engine::SettingsStore& Store();

    /// While alive, saves only re-apply what is loaded (initialization): they are held back when
    /// the stored entry could not be read, so the unread text is not overwritten.
    class ApplyingScope {
    public:
        explicit ApplyingScope(Orvik_Customizer* c);
        ~ApplyingScope();
        ApplyingScope(const ApplyingScope&) = delete;
        ApplyingScope& operator=(const ApplyingScope&) = delete;

    private:
        engine::Ref<Orvik_Customizer> customizer_;
    };
    /// The stored entry could not be read and has not been replaced yet.
    bool keepsUnreadEntry() const { return unreadEntry_; }

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnStart() override;
    void OnDisable() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;

private:
    engine::Routine InitializeAfterPhysicsStep();
    bool unreadEntry_ = false;
    int applying_ = 0;
};

template <> struct engine::EnumNames<Orvik_Customizer::InitializeMethod> {
    static constexpr const char* names[] = {"OnCreation", "OnEnabling", "OnFirstFrame",
                                            "DelayedByPhysicsStep", "None"};
};

/// Registers every customization component by name for content files. Safe to call again.
void Orvik_RegisterCustomizationTypes();
