#pragma once
// Scene loads and the room service: a room shares one scene, the networked gameplay scene. A menu
// that loads any other scene while the client is connected first switches off the room's scene
// synchronisation and disconnects, so the room never pulls this client back and the lobby manager
// leaves with the connection; loading the networked gameplay scene keeps both.
#include <string>

/// Leaves the room service before `levelName` loads, unless it is `networkedScene` or the client of
/// the current world is not connected. True when it disconnected.
bool Orvik_LeaveServiceBeforeLoad(const std::string& levelName, const std::string& networkedScene);
