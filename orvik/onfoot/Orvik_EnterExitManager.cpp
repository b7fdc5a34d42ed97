/*
 * Tracks the scene's characters and vehicles and passes interact on to the active character.
 * Static signals feed the lists from creation on, and OnStart searches the world for those that
 * appeared before the signals were connected. OnUpdate runs the cooldown down, but it is
 * Orvik_EnterExitPlayer that sets it on a normal entry or exit.
 */
#include "orvik/onfoot/Orvik_EnterExitManager.h"

#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/onfoot/Orvik_EnterExitPlayer.h"
#include "orvik/onfoot/Orvik_EnterExitVehicle.h"

#include <algorithm>

namespace {

// Null and already listed items are ignored, so the signals and the search in OnStart may report
// the same object.
template <class T> void AddOnce(std::vector<engine::Ref<T>>& list, T* item) {
    const engine::Ref<T> ref(item);
    if (item && std::find(list.begin(), list.end(), ref) == list.end()) list.push_back(ref);
}

/// Drops destroyed entries, from the last to the first.
template <class T> void DropDestroyed(std::vector<engine::Ref<T>>& list) {
    // Going backwards keeps the indices still to visit valid, since erasing shifts only the
    // entries after i: with entries 1 and 2 of four destroyed, 2 goes first and 1 is still in its
    // place.
    for (size_t i = list.size(); i-- > 0;)
        if (!list[i]) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace

void Orvik_EnterExitManager::Describe(engine::Fields<Orvik_EnterExitManager>& f) {
    using M = Orvik_EnterExitManager;
    f.field("activePlayer", &M::activePlayer);
    f.field("cachedPlayers", &M::cachedPlayers);
    f.field("cachedVehicles", &M::cachedVehicles);
    f.field("waitTime", &M::waitTime);
}

Orvik_EnterExitManager* Orvik_EnterExitManager::Existing() {
    engine::World* world = engine::World::currentOrNull();
    return world ? world->FindObjectOfType<Orvik_EnterExitManager>() : nullptr;
}

void Orvik_EnterExitManager::OnCreate() {
    spawned_ =
        Orvik_EnterExitPlayer::OnOrvikPlayerCharacterSpawned.Connect(this, [this](Orvik_EnterExitPlayer* p) {
            AddOnce(cachedPlayers, p);
            // The latest character to be enabled takes over, even from another active one.
            activePlayer = p;
        });
    // A character getting into a vehicle does not raise this signal, because its inVehicle is
    // already set. It therefore stays the active player, and Interact can get it out again.
    destroyed_ = Orvik_EnterExitPlayer::OnOrvikPlayerCharacterDestroyed.Connect(
        this, [this](Orvik_EnterExitPlayer* p) {
            const engine::Ref<Orvik_EnterExitPlayer> ref(p);
            cachedPlayers.erase(std::remove(cachedPlayers.begin(), cachedPlayers.end(), ref),
                                cachedPlayers.end());
            if (activePlayer == ref) activePlayer = nullptr;
        });
    vehicleSpawned_ = Orvik_EnterExitVehicle::OnOrvikEnterExitVehicleSpawned.Connect(
        this, [this](Orvik_EnterExitVehicle* v) { AddOnce(cachedVehicles, v); });
}

void Orvik_EnterExitManager::OnDestroy() {
    Orvik_Singleton<Orvik_EnterExitManager>::OnDestroy();
    // The signals are static and outlive the manager, while the callbacks capture this, so they
    // must not stay connected.
    Orvik_EnterExitPlayer::OnOrvikPlayerCharacterSpawned.Disconnect(spawned_);
    Orvik_EnterExitPlayer::OnOrvikPlayerCharacterDestroyed.Disconnect(destroyed_);
    Orvik_EnterExitVehicle::OnOrvikEnterExitVehicleSpawned.Disconnect(vehicleSpawned_);
}

void Orvik_EnterExitManager::OnStart() {
    for (Orvik_EnterExitPlayer* p : world().FindObjectsOfType<Orvik_EnterExitPlayer>())
        AddOnce(cachedPlayers, p);
    for (Orvik_EnterExitVehicle* v : world().FindObjectsOfType<Orvik_EnterExitVehicle>())
        AddOnce(cachedVehicles, v);
    // Only a fallback: a player already set by the scene or by the spawned signal is kept.
    if (!activePlayer && !cachedPlayers.empty()) activePlayer = cachedPlayers.front();
    // From now on getting in and out decides the player vehicle, and the vehicle's screen hides
    // while nobody drives.
    if (Orvik_SceneManager* scene = OrvikSceneManager()) {
        scene->registerLastSpawnedVehicleAsPlayerVehicle = false;
        scene->disableUIWhenNoPlayerVehicle = true;
    }
}

void Orvik_EnterExitManager::OnUpdate() {
    // The value may end slightly below zero: 0.01 left minus a 0.016 s frame gives -0.006, which
    // Interact treats as over.
    if (waitTime > 0) waitTime -= engine::Time::deltaTime();
    DropDestroyed(cachedPlayers);
    DropDestroyed(cachedVehicles);
}

void Orvik_EnterExitManager::Interact() {
    if (!activePlayer || waitTime > 0) return;
    // Being in a vehicle is tested first, so a driving character gets out whatever detectedVehicle
    // holds.
    if (activePlayer->inVehicle)
        activePlayer->GetOut();
    else if (activePlayer->detectedVehicle)
        activePlayer->GetIn(activePlayer->detectedVehicle.get());
}

void Orvik_EnterExitManager::GetOutImmediately(Orvik_EnterExitPlayer* player) {
    if (player) player->GetOutImmediately();
}
