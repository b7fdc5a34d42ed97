/*
 * Ties the ground-material table to the asset system: the Describe functions pair each stored
 * field name with its member, and the accessors hand out one table kept in a file-local cache.
 * SharedInstance fills the cache from kPath on demand, Instance builds on it, and ResetInstance
 * empties it.
 */
#include "orvik/foundation/Orvik_GroundMaterials.h"

#include "orvik/foundation/Orvik_AssetLoading.h"

ORVIK_REGISTER_ASSET(Orvik_GroundMaterials)

namespace {
Orvik_AssetCache<Orvik_GroundMaterials> cache;
}

void Orvik_GroundMaterials::GroundMaterialFrictions::Describe(engine::Fields<GroundMaterialFrictions>& f) {
    using G = GroundMaterialFrictions;
    // The quoted names are the link to stored data, so renaming one cuts it off from values saved
    // under the old name.
    f.field("groundMaterial", &G::groundMaterial);
    f.field("forwardStiffness", &G::forwardStiffness);
    f.field("sidewaysStiffness", &G::sidewaysStiffness);
    f.field("slip", &G::slip);
    f.field("damp", &G::damp);
    f.field("volume", &G::volume);
    f.field("groundParticles", &G::groundParticles);
    f.field("groundSound", &G::groundSound);
    f.field("skidmark", &G::skidmark);
    f.field("deflate", &G::deflate);
}

void Orvik_GroundMaterials::TerrainFrictions::SplatmapIndexes::Describe(engine::Fields<SplatmapIndexes>& f) {
    f.field("index", &SplatmapIndexes::index);
}

void Orvik_GroundMaterials::TerrainFrictions::Describe(engine::Fields<TerrainFrictions>& f) {
    f.field("groundMaterial", &TerrainFrictions::groundMaterial);
    f.field("splatmapIndexes", &TerrainFrictions::splatmapIndexes);
}

void Orvik_GroundMaterials::Describe(engine::Fields<Orvik_GroundMaterials>& f) {
    f.field("frictions", &Orvik_GroundMaterials::frictions);
    f.field("terrainFrictions", &Orvik_GroundMaterials::terrainFrictions);
}

std::shared_ptr<Orvik_GroundMaterials> Orvik_GroundMaterials::SharedInstance() {
    return cache.Get(kPath);
}
// The raw pointer does not own the table; hold the SharedInstance result instead where it must
// outlive a ResetInstance.
Orvik_GroundMaterials* Orvik_GroundMaterials::Instance() {
    return SharedInstance().get();
}
void Orvik_GroundMaterials::ResetInstance() {
    cache.Reset();
}
