/*
 * Maps the path lists to their content field names and serves one lazily loaded instance from a
 * file-local cache.
 */
#include "orvik/foundation/Orvik_AssetPaths.h"

#include "orvik/foundation/Orvik_AssetLoading.h"

ORVIK_REGISTER_ASSET(Orvik_AssetPaths)

namespace {
Orvik_AssetCache<Orvik_AssetPaths> cache;
}

void Orvik_AssetPaths::Describe(engine::Fields<Orvik_AssetPaths>& f) {
    f.field("folders", &Orvik_AssetPaths::folders);
    f.field("demoScenes", &Orvik_AssetPaths::demoScenes);
    f.field("shaderPackages", &Orvik_AssetPaths::shaderPackages);
    f.field("contentToDelete", &Orvik_AssetPaths::contentToDelete);
}

std::shared_ptr<Orvik_AssetPaths> Orvik_AssetPaths::SharedInstance() {
    return cache.Get(kPath);
}
// The raw pointer owns nothing, so code that keeps the asset across ResetInstance should hold the
// SharedInstance pointer.
Orvik_AssetPaths* Orvik_AssetPaths::Instance() {
    return SharedInstance().get();
}
void Orvik_AssetPaths::ResetInstance() {
    cache.Reset();
}
