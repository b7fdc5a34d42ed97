#pragma once
// The ears of the scene: sources are heard from the first enabled listener on an active object,
// at its position and facing its forward axis (put one on the main camera). Without a listener
// the sources are heard from the world origin facing +z.
#include "engine/core/Component.h"

namespace engine {

class AudioSystem;

class AudioListener final : public Behaviour {
public:
    AudioListener() = default;
    std::string_view typeName() const override { return "AudioListener"; }
    void internalActivate() override;
    void internalDeactivate() override;

private:
    friend class AudioSystem;
    AudioSystem* system_ = nullptr; ///< the system it is registered with (cleared by the system)
};

} // namespace engine
