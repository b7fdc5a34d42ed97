#pragma once
// The demo's sound: the default output device through OpenAL Soft, heard from the main camera;
// the game's slow motion and pause act on it. Muted (or without a device, said once) the sources
// keep their state on the null output.
#include "engine/audio/AudioSystem.h"

#include <memory>

namespace orvik_demo {

std::unique_ptr<engine::AudioSystem> StartDemoSound(engine::World& world, bool mute);

} // namespace orvik_demo
