/*
 * Describes the list of vehicle template paths and serves one lazily loaded instance from a
 * file-local cache.
 */
#include "orvik/foundation/Orvik_DemoVehicles.h"

#include "orvik/foundation/Orvik_AssetLoading.h"

ORVIK_REGISTER_ASSET(Orvik_DemoVehicles)

namespace {
Orvik_AssetCache<Orvik_DemoVehicles> cache;
}

void Orvik_DemoVehicles::Describe(engine::Fields<Orvik_DemoVehicles>& f) {
    f.field("vehicles", &Orvik_DemoVehicles::vehicles);
}

std::shared_ptr<Orvik_DemoVehicles> Orvik_DemoVehicles::SharedInstance() {
    return cache.Get(kPath);
}
Orvik_DemoVehicles* Orvik_DemoVehicles::Instance() {
    return SharedInstance().get();
}
// Also clears a remembered failure, so the next access tries the file again.
void Orvik_DemoVehicles::ResetInstance() {
    cache.Reset();
}
