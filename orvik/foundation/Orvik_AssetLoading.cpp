/*
 * Makes the settings asset types known to the engine by name and turns a failed load into log
 * lines. The load template in the header registers the types first, then tries the path, and calls
 * the reporter only when the result is not ok.
 */
#include "orvik/foundation/Orvik_AssetLoading.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "orvik/foundation/Orvik_AssetPaths.h"
#include "orvik/foundation/Orvik_ChangableWheels.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_GroundMaterials.h"
#include "orvik/foundation/Orvik_InitialSettings.h"
#include "orvik/foundation/Orvik_Settings.h"

#include <string>

void Orvik_RegisterFoundationTypes() {
    engine::RegisterPhysicsTypes(); // the ground kinds and the body collider name physics materials
    engine::RegisterAsset<Orvik_Settings>("Orvik_Settings");
    engine::RegisterAsset<Orvik_GroundMaterials>("Orvik_GroundMaterials");
    engine::RegisterAsset<Orvik_InitialSettings>("Orvik_InitialSettings");
    engine::RegisterAsset<Orvik_ChangableWheels>("Orvik_ChangableWheels");
    engine::RegisterAsset<Orvik_DemoVehicles>("Orvik_DemoVehicles");
    engine::RegisterAsset<Orvik_AssetPaths>("Orvik_AssetPaths");
}

bool Orvik_IsPlaying() {
    // The OrNull form lets this be asked when there is no world; the answer is then false.
    return engine::World::currentOrNull() != nullptr;
}

void Orvik_ReportAssetErrors(std::string_view path, std::string_view typeName,
                             const std::vector<engine::ContentError>& errors) {
    std::string head = "Orvik: " + std::string(typeName) + " \"" + std::string(path) + "\" is unavailable";
    // Without details the headline stands alone; otherwise it ends in a colon, so two errors give
    // three log lines.
    if (errors.empty()) {
        engine::LogError(head);
        return;
    }
    engine::LogError(head + ":");
    for (const engine::ContentError& e : errors) engine::LogError("Orvik: " + e.text());
}
