#include "engine/audio/AudioListener.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/World.h"

namespace engine {

void AudioListener::internalActivate() {
    if (AudioSystem* system = world().GetSubsystem<AudioSystem>()) system->internalAddListener(*this);
}

void AudioListener::internalDeactivate() {
    if (AudioSystem* system = world().GetSubsystem<AudioSystem>()) system->internalRemoveListener(*this);
}

} // namespace engine
