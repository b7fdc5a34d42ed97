#include "orvik/foundation/Orvik_AssetLoading.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "orvik/foundation/Orvik_AssetPaths.h"
#include "orvik/foundation/Orvik_ChangableWheels.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_GroundMaterials.h"
#include "orvik/foundation/Orvik_InitialSettings.h"
#include "orvik/foundation/Orvik_Settings.h"

#include <string>

void Orvik_RegisterFoundationTypes() {
    engine::RegisterAsset<Orvik_Settings>("Orvik_Settings");
    engine::RegisterAsset<Orvik_GroundMaterials>("Orvik_GroundMaterials");
    engine::RegisterAsset<Orvik_InitialSettings>("Orvik_InitialSettings");
    engine::RegisterAsset<Orvik_ChangableWheels>("Orvik_ChangableWheels");
    engine::RegisterAsset<Orvik_DemoVehicles>("Orvik_DemoVehicles");
    engine::RegisterAsset<Orvik_AssetPaths>("Orvik_AssetPaths");
}

bool Orvik_IsPlaying() {
    return engine::World::currentOrNull() != nullptr;
}

std::shared_ptr<engine::Asset> Orvik_LoadAssetOfType(std::string_view path, const engine::TypeInfo& type) {
    Orvik_RegisterFoundationTypes();
    engine::LogError("Orvik: cannot load " + type.name + " from \"" + std::string(path) +
                     "\": content loading is not available");
    return nullptr;
}
