#pragma once
// What the demo's networked commands need of the room service: whether the client is connected
// and in a room, whether networked templates come from the built-in resources, and networked
// instantiation and destruction. The multiplayer client installs these when it starts; until
// then the client counts as neither connected nor in a room, so networked spawning only says so.
#include "engine/core/Core.h"

#include <functional>
#include <string>

struct Orvik_RoomServiceHooks {
    std::function<bool()> isConnected;
    std::function<bool()> inRoom;
    /// True while networked templates are loaded from the built-in resources by path.
    std::function<bool()> usesDefaultPool;
    /// Instantiates the template at `path` for every client of the room (interest group 0).
    std::function<engine::SceneObject*(const std::string& path, const engine::Vector3&,
                                       const engine::Quaternion&)>
        instantiate;
    /// Destroys a networked object on every client of the room.
    std::function<void(engine::SceneObject*)> destroy;

    static Orvik_RoomServiceHooks& Current();

    bool IsConnected() const { return isConnected && isConnected(); }
    bool InRoom() const { return inRoom && inRoom(); }
    bool UsesDefaultPool() const { return !usesDefaultPool || usesDefaultPool(); }
};
