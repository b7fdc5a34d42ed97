/*
 * Reads a loadout from JSON, gives a car its own copy of one, and redirects the settings store.
 * The two loadout functions report failure through a false return and the error string.
 */
#include "apps/orvik-sim/SimLoadout.h"

#include "engine/storage/SettingsStore.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvik_sim {

bool ReadLoadoutFile(const std::string& path, Orvik_Customizer_Loadout& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot read the loadout \"" + path + "\"", false;
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    if (!Orvik_Customizer_Loadout::FromJson(text.str(), out, why)) return error = path + ": " + why, false;
    return true;
}

bool ApplyLoadout(Orvik_CarControllerV4& car, const Orvik_Customizer_Loadout& loadout, std::string& error) {
    Orvik_Customizer* c = car.Customizer();
    if (!c)
        return error = "--loadout: vehicle \"" + car.sceneObject().name() + "\" has no Orvik_Customizer",
               false;
    auto copy = std::make_shared<Orvik_Customizer_Loadout>(loadout);
    // Copying the loadout copies only the pointer to its customization data, so the data is cloned
    // too; otherwise changes on the car would reach the caller's loadout. The source pointer must
    // be set, since it is dereferenced here.
    copy->customizationData = std::make_shared<Orvik_CustomizationData>(*loadout.customizationData);
    c->loadout = copy;
    c->autoSave = false; // a run with a given loadout leaves the stored one alone
    return true;
}

void UseDataDir(const std::string& dir) {
    if (dir.empty()) return;
    engine::SettingsStore::SetDefaultPath(std::filesystem::path(dir) / "settings.db");
}

} // namespace orvik_sim
