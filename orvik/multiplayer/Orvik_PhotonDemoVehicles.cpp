#include "orvik/multiplayer/Orvik_PhotonDemoVehicles.h"

#include "engine/assets/Resources.h"

#include <mutex>

namespace {
std::mutex lock;
std::shared_ptr<Orvik_PhotonDemoVehicles> instance;
} // namespace

void Orvik_PhotonDemoVehicles::Describe(engine::Fields<Orvik_PhotonDemoVehicles>& f) {
    f.field("vehicles", &Orvik_PhotonDemoVehicles::vehicles);
}

Orvik_PhotonDemoVehicles* Orvik_PhotonDemoVehicles::Instance() {
    std::lock_guard<std::mutex> guard(lock);
    // No failure is remembered: an absent asset is looked for again at the next access.
    if (!instance) instance = engine::Resources::TryLoad<Orvik_PhotonDemoVehicles>(kPath).value;
    return instance.get();
}

void Orvik_PhotonDemoVehicles::ResetInstance() {
    std::lock_guard<std::mutex> guard(lock);
    instance.reset();
}
