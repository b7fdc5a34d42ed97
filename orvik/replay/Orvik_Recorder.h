#pragma once
// Records one vehicle's drive physics step by physics step (its processed control values, its pose
// and its body's velocities) and plays it back by forcing the same values into the vehicle step by
// step. The scene manager keeps one per vehicle when its `useRecord` switch is on and drives them
// all together; a recorder keeps one finished clip in memory, the last one recorded.
//
// Playback counts physics steps with an integer: stored frame k plays at the k-th step of playback,
// whatever the step size (a clip recorded at one step and played at another plays one stored frame
// per step).
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Core.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
template <class T> class Fields;
}

class Orvik_Recorder : public Orvik_Core {
public:
    enum class RecorderMode : int32_t { Neutral = 0, Record = 1, Play = 2 };

    /// The vehicle's own processed control values of one step.
    struct PlayerInput {
        float throttleInput = 0, brakeInput = 0, steerInput = 0, handbrakeInput = 0, clutchInput = 0,
              boostInput = 0;
        static void Describe(engine::Fields<PlayerInput>& f);
    };
    /// World pose of one step.
    struct PlayerTransform {
        engine::Vector3 position{};
        engine::Quaternion rotation{};
        static void Describe(engine::Fields<PlayerTransform>& f);
    };
    /// Body velocities of one step: m/s and rad/s, world.
    struct PlayerRigidBody {
        engine::Vector3 velocity{};
        engine::Vector3 angularVelocity{};
        static void Describe(engine::Fields<PlayerRigidBody>& f);
    };
    /// A finished recording: the three per-step arrays (same length) and its name.
    struct RecordedClip {
        std::string recordName;
        std::vector<PlayerInput> inputs;
        std::vector<PlayerTransform> transforms;
        std::vector<PlayerRigidBody> rigids;
        RecordedClip() = default;
        RecordedClip(std::vector<PlayerInput> i, std::vector<PlayerTransform> t,
                     std::vector<PlayerRigidBody> r, std::string name)
            : recordName(std::move(name)), inputs(std::move(i)), transforms(std::move(t)),
              rigids(std::move(r)) {}
        /// Frames every array has.
        size_t frameCount() const { return std::min({inputs.size(), transforms.size(), rigids.size()}); }
        static void Describe(engine::Fields<RecordedClip>& f);
    };

    Orvik_Recorder();
    ~Orvik_Recorder() override;
    std::string_view typeName() const override { return "Orvik_Recorder"; }
    static void Describe(engine::Fields<Orvik_Recorder>& f);

    // ------------------------------------------------------------------ fields (declaration order)
    RecorderMode mode = RecorderMode::Neutral;
    float maxRecordingDuration = 300.0f; ///< s after which recording stops
    int32_t maxRecordingFrames = 18000;  ///< physics steps after which recording stops
    float recordingTime = 0.0f;          ///< s recorded so far (frame time, each rendered frame)
    static constexpr int32_t INITIAL_CAPACITY = 3600;
    std::vector<PlayerInput> recordingInputs;
    std::vector<PlayerTransform> recordingTransforms;
    std::vector<PlayerRigidBody> recordingRigidbodies;
    std::shared_ptr<RecordedClip> recordedClip; ///< the last finished recording; null for none
    float playbackTime = 0.0f;                  ///< s played back
    int32_t playbackFrame = 0;                  ///< physics steps played back (the index of the next frame)

    // ------------------------------------------------------------------ operations
    /// Toggles recording: saves and goes neutral when recording, else starts a new recording.
    void Record();
    /// Toggles playback of the clip; while recording, the recording is finished (saved) first.
    void Play();
    /// Saves a recording in progress, goes neutral and hands the vehicle back.
    void Stop();
    void SaveRecording();
    void ClearRecordingData();
    void InitializeLists();
    void ClearRecordedClip();
    engine::Routine ClearRecordedClipAsync();
    void RecordFrame();
    void PlayFrame();
    /// Puts `clip` in place of the recorded one (loaded clips); false when it has no frame.
    bool SetClip(std::shared_ptr<RecordedClip> clip);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnUpdate() override;
    void OnFixedUpdate() override;

private:
    /// Gives the vehicle back to whoever drove it before playback took it.
    void ReleaseVehicle();
    bool holdsVehicle_ = false;       ///< playback took external control of the vehicle
    bool vehicleWasExternal_ = false; ///< its external-control switch before that
};

/// Registers Orvik_Recorder by name for content files.
void Orvik_RegisterReplayTypes();
