#pragma once
// The demo's scenes around the scene menu: which scene a run starts in, loading it, and the Esc
// key. The menu scene ("menu") holds the scene menu (Orvik_AIO) that lives across loads; the
// showroom ("showroom") picks the car the driving scenes spawn.
#include "apps/orvik-demo/DemoApp.h"

#include <string>

namespace engine {
class World;
}

namespace orvik_demo {

inline constexpr const char* kTrackScene = "test-track";
inline constexpr const char* kMenuScene = "menu";

/// --scene when given; else the menu for a person at an interactive window, and the test track
/// for scripted, offscreen and headless runs and for --garage and --on-foot (which live there).
std::string DemoStartScene(const DemoOptions& o, bool interactive);

/// Makes `name` the active scene: the test track is left to the track's own set-up (it loads it),
/// any other scene of the table loads now. False, with a message naming the table's scenes, when
/// the table has no such scene or it does not load.
bool StartDemoScene(const std::string& name);

/// Esc: in the menu scene it quits; elsewhere it opens the scene menu over the scene, or folds it
/// back when it is open. Without a live scene menu it loads the menu scene.
void OpenDemoMenu(engine::World& world);

/// The stored rendering quality when --quality was not given (the other stored options are
/// applied by Orvik_StoredOptions::Restore, after the world's start-up hooks reset the settings).
void RestoreDemoOptions(DemoOptions& o);

} // namespace orvik_demo
