#pragma once
// Loadouts and the settings store for orvik-sim and the demo: `--loadout FILE.json` replaces a
// vehicle's stored loadout for the run (without writing it back), `--data-dir DIR` moves the
// settings store (loadouts, statistics) to DIR/settings.db.
#include <memory>
#include <string>

class Orvik_CarControllerV4;
struct Orvik_Customizer_Loadout;

namespace orvik_sim {

/// Reads a loadout file (the stored JSON form); false with `error` naming the file and the fault.
bool ReadLoadoutFile(const std::string& path, Orvik_Customizer_Loadout& out, std::string& error);
/// Gives a created vehicle the loadout before its first frame (its customizer applies it then);
/// nothing is saved from it. False with `error` when the vehicle has no Orvik_Customizer.
bool ApplyLoadout(Orvik_CarControllerV4& car, const Orvik_Customizer_Loadout& loadout, std::string& error);
/// Puts the settings store in DIR (created when missing); an empty DIR keeps the default place.
void UseDataDir(const std::string& dir);

} // namespace orvik_sim
