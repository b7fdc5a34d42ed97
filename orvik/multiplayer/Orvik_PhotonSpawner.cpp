/*
 * On start, and only while the client is in a room, turns the stored vehicle choice into a
 * networked car and registers its controller as the player's. The choice indexes the local demo
 * list; that entry's template is loaded only to learn its root name, which then picks the
 * networked template. When the list is empty or no car results, a warning is logged and `spawned`
 * is left unset.
 */
#include "orvik/multiplayer/Orvik_PhotonSpawner.h"

#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Log.h"
#include "engine/net/NetClient.h"
#include "engine/storage/SettingsStore.h"
#include "orvik/foundation/Orvik.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>

ORVIK_REGISTER_COMPONENT(Orvik_PhotonSpawner)

void Orvik_PhotonSpawner::Describe(engine::Fields<Orvik_PhotonSpawner>& f) {
    f.field("spawnPoints", &Orvik_PhotonSpawner::spawnPoints);
}

namespace {

/// The networked twin of a demo vehicle: the template under "Photon Vehicles/" named as the local
/// template's root object; empty when the local one does not load.
std::string NetworkedTemplate(const std::string& local) {
    auto loaded = engine::Resources::TryLoad<engine::Template>(local);
    return loaded.value ? "Photon Vehicles/" + loaded.value->root().name : std::string();
}

} // namespace

void Orvik_PhotonSpawner::OnStart() {
    engine::NetClient* net = engine::NetClient::Current();
    if (!net || !net->InRoom()) return;
    const Orvik_DemoVehicles* demo = Orvik_DemoVehicles::Instance();
    if (!demo || demo->vehicles.empty()) {
        engine::LogWarning(
            "Orvik: the networked spawner has no demo vehicle to spawn (Orvik_DemoVehicles is empty)");
        return;
    }
    // The empty check above keeps size() - 1 from wrapping round. With three vehicles a stored 7
    // becomes 2 and a stored -1 becomes 0.
    const int32_t last = static_cast<int32_t>(std::min<size_t>(demo->vehicles.size(), INT32_MAX) - 1);
    const int32_t chosen =
        std::clamp(engine::SettingsStore::Default().GetInt("SelectedOrvikVehicle", 0), 0, last);

    engine::Vector3 at = transform().position();
    engine::Quaternion heading = transform().rotation();
    if (engine::SceneObject* points = spawnPoints.get()) {
        const auto& slots = points->transform().children();
        if (!slots.empty()) {
            // Actor 1 takes the first child; with four children actor 5 gives (5 - 1) % 4 = 0 and
            // shares it. The max keeps an actor number below 1 from turning into a huge unsigned
            // index.
            const size_t slot = static_cast<size_t>(std::max(0, net->localActor() - 1)) % slots.size();
            at = slots[slot]->position();
            heading = slots[slot]->rotation();
        }
    }
    // A little above the ground, so the wheels settle onto it.
    at.y += 0.3f;
    const std::string path = NetworkedTemplate(demo->vehicles[static_cast<size_t>(chosen)]);
    engine::SceneObject* o = path.empty() ? nullptr : net->Instantiate(path, at, heading);
    // Entry 0 is the fallback, so it is not tried again when it was already the choice.
    if (!o && chosen != 0) {
        const std::string first = NetworkedTemplate(demo->vehicles.front());
        engine::LogWarning("Orvik: no networked vehicle at \"" + path + "\"; spawning \"" + first +
                           "\" instead");
        o = first.empty() ? nullptr : net->Instantiate(first, at, heading);
    }
    Orvik_CarControllerV4* car = o ? o->GetComponent<Orvik_CarControllerV4>() : nullptr;
    if (!car) {
        engine::LogWarning("Orvik: the networked spawner could not spawn a vehicle");
        return;
    }
    Orvik::RegisterPlayerVehicle(car, true, true);
    spawned = car;
}
