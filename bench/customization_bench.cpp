// Loadouts: the cost of saving one (the JSON text written into the settings store; the flush, coalesced
// half a second later, excluded) and of loading one (read from the store and parsed back). Targets:
// at most 0.2 ms each. Median of many rounds on a loadout with every member away from its fresh value.
#include "engine/core/Core.h"
#include "engine/storage/SettingsStore.h"
#include "orvik/customization/Orvik_Customizer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// Builds the loadout that main saves and loads in every round. The data is filled through a
// reference, so the values land in the loadout's own customizationData, which must already exist
// when the loadout is constructed.
Orvik_Customizer_Loadout Busy() {
    Orvik_Customizer_Loadout l;
    l.paint = {0.137f, 0.42f, 0.911f, 1};
    l.spoiler = 1, l.siren = 0, l.wheel = 2, l.engineLevel = 5, l.handlingLevel = 3, l.brakeLevel = 4;
    l.speedLevel = 2, l.decalIndexFront = 0, l.decalIndexBack = 1, l.decalIndexLeft = 2, l.decalIndexRight = 2;
    l.neonIndex = 1;
    auto& d = *l.customizationData;
    d.initialized = true;
    d.suspensionDistanceFront = 0.215f, d.suspensionDistanceRear = 0.2375f;
    d.suspensionSpringForceFront = 61234.5f, d.suspensionSpringForceRear = 70321.25f;
    d.suspensionDamperFront = 4512.5f, d.suspensionDamperRear = 4876.125f;
    d.suspensionTargetFront = 0.4321f, d.suspensionTargetRear = 0.5678f;
    d.cambersFront = -1.75f, d.cambersRear = 0.333f;
    d.headlightColor = {0.9f, 0.95f, 1, 1}, d.wheelSmokeColor = {0.3f, 0.3f, 0.31f, 0.2f};
    return l;
}

// Takes a copy to sort, so the caller's samples keep their order. The list must not be empty; for
// an even count it gives the upper of the two middle values, index 10000 of 20000. A few slow
// rounds hardly move it.
double MedianMicros(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / ("orvik-custom-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Set before anything is saved, so the bench's loadout goes into the temporary directory.
    engine::SettingsStore::SetDefaultPath(dir / "settings.db");
    // Declared outside the block because the exit code needs them after the world is gone.
    double saveUs = 0, loadUs = 0;
    {
        engine::World world;
        world.BeginPlay();
        engine::SceneObject* o = engine::SceneObject::Create("Bench car");
        auto* c = o->AddComponent<Orvik_Customizer>();
        c->saveFileName = "Bench car";
        c->initializeMethod = Orvik_Customizer::InitializeMethod::None;
        c->loadout = std::make_shared<Orvik_Customizer_Loadout>(Busy());
        c->Save(); // schedules the coalesced flush: later saves leave it to that routine
        constexpr int kRounds = 20000;
        std::vector<double> save, load;
        save.reserve(kRounds), load.reserve(kRounds);
        for (int i = 0; i < kRounds; ++i) {
            // The level cycles through 0 to 5, so each save writes a different value from the one
            // before; round 7 writes 1.
            c->loadout->engineLevel = i % 6;
            auto t0 = Clock::now();
            c->Save();
            // One reading both ends the save and starts the load, so no time falls between the
            // two.
            auto t1 = Clock::now();
            c->Load();
            auto t2 = Clock::now();
            save.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            load.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
            // Checked after the last clock reading, so it adds nothing to the figures. A mismatch
            // is printed, but the rounds go on and the exit code stays the same.
            if (c->loadout->engineLevel != i % 6) std::fprintf(stderr, "load read back something else\n");
        }
        saveUs = MedianMicros(save), loadUs = MedianMicros(load);
        std::printf("loadout text: %zu bytes\n", c->loadout->ToJson().size());
        std::printf("save (serialise + store write, flush excluded): median %.2f us over %d rounds\n", saveUs,
                    kRounds);
        std::printf("load (store read + parse): median %.2f us over %d rounds\n", loadUs, kRounds);
        std::printf("target: save <= 200 us %s, load <= 200 us %s\n", saveUs <= 200 ? "ok" : "MISSED",
                    loadUs <= 200 ? "ok" : "MISSED");
    }
    // The world has ended with the block above, so the path is reset and the directory removed
    // only after the customizer is gone.
    engine::SettingsStore::SetDefaultPath({});
    std::filesystem::remove_all(dir);
    return saveUs <= 200 && loadUs <= 200 ? 0 : 1;
}
