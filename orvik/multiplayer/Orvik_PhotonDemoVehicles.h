#pragma once
// The networked demo vehicles (templates under "Photon Vehicles/"), as a settings asset loaded
// from "Photon Vehicles/Orvik_PhotonDemoVehicles". Networked spawning finds its templates by the
// local demo vehicle's name, so nothing reads this list at run time; it names what the room
// service may instantiate.
#include "engine/assets/Reflection.h"
#include "engine/assets/Template.h"

#include <memory>
#include <vector>

class Orvik_PhotonDemoVehicles : public engine::Asset {
public:
    std::vector<engine::AssetRef<engine::Template>> vehicles;

    static constexpr const char* kPath = "Photon Vehicles/Orvik_PhotonDemoVehicles";
    /// The asset, loaded once and kept; null when the path holds none (tried again next time).
    static Orvik_PhotonDemoVehicles* Instance();
    static void ResetInstance();

    static void Describe(engine::Fields<Orvik_PhotonDemoVehicles>& f);
};
