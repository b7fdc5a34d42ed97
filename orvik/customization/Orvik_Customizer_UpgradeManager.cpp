/*
 * Owns access to the four upgrade areas and moves levels between the loadout, the areas and the
 * car. Initialize finds or creates each area, gives it the stored level and has it write its
 * controller field. Later upgrades go through Step, which saves, or SetDirect, which does not;
 * both use the cached references alone, so they have no effect on an area that has not been found
 * or created yet.
 */
#include "orvik/customization/Orvik_Customizer_UpgradeManager.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_Brake.h"
#include "orvik/customization/Orvik_Customizer_Engine.h"
#include "orvik/customization/Orvik_Customizer_Handling.h"
#include "orvik/customization/Orvik_Customizer_Speed.h"

void Orvik_Customizer_UpgradeManager::Describe(engine::Fields<Orvik_Customizer_UpgradeManager>& f) {
    f.field("engine", &Orvik_Customizer_UpgradeManager::engine);
    f.field("brake", &Orvik_Customizer_UpgradeManager::brake);
    f.field("handling", &Orvik_Customizer_UpgradeManager::handling);
    f.field("speed", &Orvik_Customizer_UpgradeManager::speed);
}

namespace {
// Looks in the cache, then below the manager with inactive objects included, and creates a child
// only when both fail. The result is cached, so repeated calls neither search again nor add a
// second child.
template <class T>
T* FindOrCreate(Orvik_Customizer_UpgradeManager& m, engine::Ref<T>& cache, const char* name) {
    if (cache) return cache.get();
    if (T* found = m.GetComponentInChildren<T>(true)) {
        cache = found;
        return found;
    }
    engine::SceneObject* child = engine::SceneObject::Create(name);
    child->transform().SetParent(&m.transform(), false);
    // Position and rotation are cleared after parenting, so the new child sits at the manager's
    // own origin.
    child->transform().setLocalPosition({});
    child->transform().setLocalRotation(engine::Quaternion::identity());
    cache = child->AddComponent<T>();
    return cache.get();
}
// Reads the cache without searching, so asking for a level has no side effects on the hierarchy.
template <class T> int32_t LevelOf(const engine::Ref<T>& area) {
    return area ? area->level : 0;
}
} // namespace

Orvik_Customizer_Engine* Orvik_Customizer_UpgradeManager::Engine() {
    return FindOrCreate(*this, engine, "Engine");
}
Orvik_Customizer_Brake* Orvik_Customizer_UpgradeManager::Brake() {
    return FindOrCreate(*this, brake, "Brake");
}
Orvik_Customizer_Handling* Orvik_Customizer_UpgradeManager::Handling() {
    return FindOrCreate(*this, handling, "Handling");
}
Orvik_Customizer_Speed* Orvik_Customizer_UpgradeManager::Speed() {
    return FindOrCreate(*this, speed, "Speed");
}

int32_t Orvik_Customizer_UpgradeManager::EngineLevel() const {
    return LevelOf(engine);
}
int32_t Orvik_Customizer_UpgradeManager::BrakeLevel() const {
    return LevelOf(brake);
}
int32_t Orvik_Customizer_UpgradeManager::HandlingLevel() const {
    return LevelOf(handling);
}
int32_t Orvik_Customizer_UpgradeManager::SpeedLevel() const {
    return LevelOf(speed);
}

// Brings a stored level into range before use: 3 is taken as it is, -2 becomes 0, and 7 leaves the
// area's current level unchanged. The two out-of-range cases log a warning naming the save file.
void Orvik_Customizer_UpgradeManager::Apply(Orvik_Customizer_UpgradeLevel* area, int32_t stored,
                                            const char* name) {
    if (stored > 5) {
        Orvik_Customizer* c = ModApplier();
        engine::LogWarning(std::string("Orvik: stored ") + name + " level " + std::to_string(stored) +
                           " of \"" + (c ? c->saveFileName : std::string()) +
                           "\" is above 5; the current level is kept");
    } else if (stored < 0) {
        Orvik_Customizer* c = ModApplier();
        engine::LogWarning(std::string("Orvik: stored ") + name + " level " + std::to_string(stored) +
                           " of \"" + (c ? c->saveFileName : std::string()) +
                           "\" is negative; level 0 is used");
        area->SetLevel(0);
    } else {
        area->SetLevel(stored);
    }
    // Runs in all three cases, so the car's field is written even when the stored level was
    // refused.
    area->Initialize();
}

void Orvik_Customizer_UpgradeManager::Initialize() {
    Orvik_Customizer* c = ModApplier();
    // Stands in for the loadout when there is no customizer, so the areas still get default levels
    // and write their fields.
    const Orvik_Customizer_Loadout fresh;
    const Orvik_Customizer_Loadout& l = c ? c->GetLoadout() : fresh;
    Apply(Engine(), l.engineLevel, "engine");
    Apply(Brake(), l.brakeLevel, "brake");
    Apply(Handling(), l.handlingLevel, "handling");
    Apply(Speed(), l.speedLevel, "speed");
}

// Raises an area by one level, writes the car's field and then saves. An area at level 4 goes to
// 5; at 5 the call returns early, so nothing is written or saved.
void Orvik_Customizer_UpgradeManager::Step(Orvik_Customizer_UpgradeLevel* area) {
    if (!area || area->level > 4) return;
    area->SetLevel(area->level + 1);
    // The field is written only here; SetLevel changes just the number.
    area->UpdateStats();
    RecordAndSave();
}

// Assigns the level directly and updates the car without recording it. A negative level is kept as
// given, and the clamp in ValueAt makes it act as level 0.
void Orvik_Customizer_UpgradeManager::SetDirect(Orvik_Customizer_UpgradeLevel* area, int level) {
    if (!area || level > 4) return;
    area->level = level;
    area->UpdateStats();
}

void Orvik_Customizer_UpgradeManager::UpgradeEngine() {
    Step(engine.get());
}
void Orvik_Customizer_UpgradeManager::UpgradeBrake() {
    Step(brake.get());
}
void Orvik_Customizer_UpgradeManager::UpgradeHandling() {
    Step(handling.get());
}
void Orvik_Customizer_UpgradeManager::UpgradeSpeed() {
    Step(speed.get());
}
void Orvik_Customizer_UpgradeManager::UpgradeEngineWithoutSave(int level) {
    SetDirect(engine.get(), level);
}
void Orvik_Customizer_UpgradeManager::UpgradeBrakeWithoutSave(int level) {
    SetDirect(brake.get(), level);
}
void Orvik_Customizer_UpgradeManager::UpgradeHandlingWithoutSave(int level) {
    SetDirect(handling.get(), level);
}
void Orvik_Customizer_UpgradeManager::UpgradeSpeedWithoutSave(int level) {
    SetDirect(speed.get(), level);
}

// Uses the creating accessors, so the pointers can be used without a check and missing areas are
// added. Each area returns to level 0 and its base value; the loadout is not saved here.
void Orvik_Customizer_UpgradeManager::Restore() {
    Engine()->Restore();
    Brake()->Restore();
    Handling()->Restore();
    Speed()->Restore();
}
