#include "engine/audio/AudioListener.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/World.h"

namespace engine {

void AudioListener::internalActivate() {
    if (!system_)
        if (AudioSystem* system = world().GetSubsystem<AudioSystem>()) system->internalAddListener(*this);
}

// Deactivation also runs while the world is torn down, when its subsystem list may no longer be
// safe to search: only the system it registered with is told.
void AudioListener::internalDeactivate() {
    if (system_) system_->internalRemoveListener(*this);
}

} // namespace engine
