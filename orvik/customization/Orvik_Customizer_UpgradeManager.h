#pragma once
// Performance upgrades: groups the engine, brake, handling and speed areas, raises them one level
// at a time (0..5) and re-applies the stored levels when the customizer initializes.
#include "orvik/customization/Orvik_Customizer_Component.h"

#include <cstdint>

namespace engine {
template <class T> class Fields;
}
class Orvik_Customizer_Engine;
class Orvik_Customizer_Brake;
class Orvik_Customizer_Handling;
class Orvik_Customizer_Speed;
class Orvik_Customizer_UpgradeLevel;

class Orvik_Customizer_UpgradeManager : public Orvik_Customizer_Component {
public:
    std::string_view typeName() const override { return "Orvik_Customizer_UpgradeManager"; }
    static void Describe(engine::Fields<Orvik_Customizer_UpgradeManager>& f);

    engine::Ref<Orvik_Customizer_Engine> engine;
    engine::Ref<Orvik_Customizer_Brake> brake;
    engine::Ref<Orvik_Customizer_Handling> handling;
    engine::Ref<Orvik_Customizer_Speed> speed;

    /// The cache, else the first below the manager, else a new child ("Engine", "Brake", …).
    Orvik_Customizer_Engine* Engine();
    Orvik_Customizer_Brake* Brake();
    Orvik_Customizer_Handling* Handling();
    Orvik_Customizer_Speed* Speed();

    /// The area's level, 0 when its component does not exist (nothing is created).
    int32_t EngineLevel() const;
    int32_t BrakeLevel() const;
    int32_t HandlingLevel() const;
    int32_t SpeedLevel() const;

    void Initialize();
    void UpgradeEngine();
    void UpgradeBrake();
    void UpgradeHandling();
    void UpgradeSpeed();
    void UpgradeEngineWithoutSave(int level);
    void UpgradeBrakeWithoutSave(int level);
    void UpgradeHandlingWithoutSave(int level);
    void UpgradeSpeedWithoutSave(int level);
    void Restore();

private:
    void Step(Orvik_Customizer_UpgradeLevel* area);
    void SetDirect(Orvik_Customizer_UpgradeLevel* area, int level);
    void Apply(Orvik_Customizer_UpgradeLevel* area, int32_t stored, const char* name);
};
