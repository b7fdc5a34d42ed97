/*
 * Renders a run's sound in step with simulated time: the constructor sets up offline output and a
 * listener trailing the first vehicle, then each AfterFrame passes one rendered chunk to the WAV
 * writer and, if asked, to memory. A setup failure stays in error_ and makes AfterFrame do
 * nothing.
 */
#include "apps/orvik-sim/SimAudio.h"

#include "engine/audio/AudioListener.h"
#include "engine/core/Core.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

namespace orvik_sim {

namespace {

/// Keeps its object behind a target, after the frame's motion and before the sound is heard.
class ChaseListener final : public engine::Behaviour {
public:
    // When this no longer resolves, the listener stays at its last pose.
    engine::Ref<engine::Transform> target;
    void OnLateUpdate() override {
        engine::Transform* t = target.get();
        if (!t) return;
        const engine::Vector3 forward = t->forward();
        transform().SetPositionAndRotation(t->position() - forward * SimAudio::kBehind,
                                           engine::Quaternion::LookRotation(forward));
    }
};

} // namespace

SimAudio::SimAudio(engine::World& world, Orvik_CarControllerV4& first, const std::string& wav, bool keep)
    : keep_(keep) {
    engine::AudioSystemOptions options;
    options.output = engine::AudioOutput::Offline;
    options.sampleRate = kRate;
    audio_ = std::make_unique<engine::AudioSystem>(world, options);
    // The system may not end up with the requested output, so the result is checked before a
    // listener or file is created.
    if (audio_->output() != engine::AudioOutput::Offline) {
        error_ = "--audio: offline sound rendering is not available";
        return;
    }
    engine::SceneObject* ears = engine::SceneObject::Create("Sim Listener");
    auto* chase = ears->AddComponent<ChaseListener>();
    chase->target = &first.transform();
    // Placed once by hand so the listener starts behind the vehicle, before any late update has
    // run.
    chase->OnLateUpdate();
    ears->AddComponent<engine::AudioListener>();
    // The prefix also keeps error_ non-empty after a failed open, so ok() turns false.
    if (!wav.empty() && !wav_.Open(wav, kRate, 2, error_)) error_ = "--audio: " + error_;
}

SimAudio::~SimAudio() = default;

void SimAudio::AfterFrame(double t) {
    if (!ok()) return;
    chunk_.clear();
    audio_->RenderUntil(t, chunk_);
    wav_.Write(chunk_.data(), chunk_.size());
    if (keep_) kept_.insert(kept_.end(), chunk_.begin(), chunk_.end());
}

bool SimAudio::Finish(std::string& why) {
    return wav_.Close(why);
}

} // namespace orvik_sim
