/*
 * Creates the audio system for a world and a listener object that copies the main camera's pose
 * late in each frame, so the vehicles are heard from where the player looks.
 */
#include "apps/orvik-demo/DemoSound.h"

#include "engine/audio/AudioListener.h"
#include "engine/core/Core.h"
#include "engine/render/Camera.h"

namespace orvik_demo {

namespace {

/// Puts the ears where the main camera is at the end of the frame's camera work.
class EarsOnMainCamera final : public engine::Behaviour {
public:
    void OnLateUpdate() override {
        // Without a main camera the listener keeps the pose of the last frame that had one.
        if (engine::Camera* camera = engine::Camera::main()) {
            const engine::Transform& t = camera->transform();
            transform().SetPositionAndRotation(t.position(), t.rotation());
        }
    }
};

} // namespace

std::unique_ptr<engine::AudioSystem> StartDemoSound(engine::World& world, bool mute) {
    engine::AudioSystemOptions options;
    options.output = mute ? engine::AudioOutput::Null : engine::AudioOutput::Device;
    options.followTimeScale = true;
    auto audio = std::make_unique<engine::AudioSystem>(world, options);
    // The listener is made only after the audio system for the world exists.
    engine::SceneObject* ears = engine::SceneObject::Create("Audio Listener");
    ears->AddComponent<EarsOnMainCamera>();
    ears->AddComponent<engine::AudioListener>();
    return audio;
}

} // namespace orvik_demo
