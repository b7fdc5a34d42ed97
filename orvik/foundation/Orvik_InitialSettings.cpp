/*
 * Exposes the set-up values for new vehicles to the asset system and serves them from one cached
 * object. Describe pairs stored names with members, SharedInstance obtains the object through the
 * file-local cache, and Instance is a non-owning shortcut to it.
 */
#include "orvik/foundation/Orvik_InitialSettings.h"

#include "orvik/foundation/Orvik_AssetLoading.h"

ORVIK_REGISTER_ASSET(Orvik_InitialSettings)

namespace {
Orvik_AssetCache<Orvik_InitialSettings> cache;
}

void Orvik_InitialSettings::Describe(engine::Fields<Orvik_InitialSettings>& f) {
    using S = Orvik_InitialSettings;
    // A member added to the class needs an entry here as well, or reflection does not know it and
    // it keeps its in-class default.
    f.field("forwardExtremumSlip", &S::forwardExtremumSlip);
    f.field("forwardExtremumValue", &S::forwardExtremumValue);
    f.field("forwardAsymptoteSlip", &S::forwardAsymptoteSlip);
    f.field("forwardAsymptoteValue", &S::forwardAsymptoteValue);
    f.field("forwardStiffness", &S::forwardStiffness);
    f.field("sidewaysExtremumSlip", &S::sidewaysExtremumSlip);
    f.field("sidewaysExtremumValue", &S::sidewaysExtremumValue);
    f.field("sidewaysAsymptoteSlip", &S::sidewaysAsymptoteSlip);
    f.field("sidewaysAsymptoteValue", &S::sidewaysAsymptoteValue);
    f.field("sidewaysStiffness", &S::sidewaysStiffness);
    f.field("suspensionSpring", &S::suspensionSpring);
    f.field("suspensionDamping", &S::suspensionDamping);
    f.field("suspensionDistance", &S::suspensionDistance);
    f.field("forceAppPoint", &S::forceAppPoint);
    f.field("mass", &S::mass);
    f.field("drag", &S::drag);
    f.field("angularDrag", &S::angularDrag);
    f.field("interpolation", &S::interpolation);
    f.field("collisionDetectionMode", &S::collisionDetectionMode);
}

std::shared_ptr<Orvik_InitialSettings> Orvik_InitialSettings::SharedInstance() {
    return cache.Get(kPath);
}
Orvik_InitialSettings* Orvik_InitialSettings::Instance() {
    return SharedInstance().get();
}
// Empties the cache, so pointers obtained from Instance earlier must not be used after it unless a
// shared owner remains.
void Orvik_InitialSettings::ResetInstance() {
    cache.Reset();
}
