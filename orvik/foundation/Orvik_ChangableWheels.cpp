/*
 * Describes the wheel list and its entries for the content reader and serves one lazily loaded
 * instance from a file-local cache.
 */
#include "orvik/foundation/Orvik_ChangableWheels.h"

#include "orvik/foundation/Orvik_AssetLoading.h"

ORVIK_REGISTER_ASSET(Orvik_ChangableWheels)

namespace {
Orvik_AssetCache<Orvik_ChangableWheels> cache;
}

// The entry type needs its own description, because the outer one names only the list that holds
// it.
void Orvik_ChangableWheels::ChangableWheels::Describe(engine::Fields<ChangableWheels>& f) {
    f.field("wheel", &ChangableWheels::wheel);
}

void Orvik_ChangableWheels::Describe(engine::Fields<Orvik_ChangableWheels>& f) {
    f.field("wheels", &Orvik_ChangableWheels::wheels);
}

std::shared_ptr<Orvik_ChangableWheels> Orvik_ChangableWheels::SharedInstance() {
    return cache.Get(kPath);
}
Orvik_ChangableWheels* Orvik_ChangableWheels::Instance() {
    return SharedInstance().get();
}
void Orvik_ChangableWheels::ResetInstance() {
    cache.Reset();
}
