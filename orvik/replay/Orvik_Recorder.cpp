/*
 * Captures a vehicle's state once per fixed update and writes it back during playback. Record,
 * Play and Stop move the mode between neutral, recording and playing, and the fixed update picks
 * the step to run from that mode. Recording fills three parallel lists, saving copies them into a
 * shared clip, and playback reads that clip by frame index. Playback puts the vehicle under
 * external control, and ReleaseVehicle restores the earlier setting afterwards.
 */
#include "orvik/replay/Orvik_Recorder.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/physics/RigidBody.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <ctime>

// The names stand in the order of the enumerators' values, 0 to 2.
template <> struct engine::EnumNames<Orvik_Recorder::RecorderMode> {
    static constexpr const char* names[] = {"Neutral", "Record", "Play"};
};

ORVIK_REGISTER_COMPONENT(Orvik_Recorder)

void Orvik_RegisterReplayTypes() {
    engine::RegisterComponent<Orvik_Recorder>("Orvik_Recorder");
}

namespace {
/// Lists that grew past this many steps are shrunk back when cleared.
constexpr size_t kTrimAbove = 14400;

// Local time to the second, so two recordings saved within the same second get the same name. The
// stamp takes 15 characters, well inside the buffer.
std::string RecordingName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &local);
    return std::string("Recording_") + buf;
}

// clear() alone keeps the storage. Above the limit the list is swapped with a small fresh one, and
// the large block is freed when `fresh` goes out of scope. After 18000 steps, for example, the
// capacity drops back to INITIAL_CAPACITY; smaller lists keep their memory for the next recording.
template <class T> void ClearAndTrim(std::vector<T>& list) {
    list.clear();
    if (list.capacity() > kTrimAbove) {
        std::vector<T> fresh;
        fresh.reserve(Orvik_Recorder::INITIAL_CAPACITY);
        list.swap(fresh);
    }
}
} // namespace

void Orvik_Recorder::PlayerInput::Describe(engine::Fields<PlayerInput>& f) {
    f.field("throttleInput", &PlayerInput::throttleInput);
    f.field("brakeInput", &PlayerInput::brakeInput);
    f.field("steerInput", &PlayerInput::steerInput);
    f.field("handbrakeInput", &PlayerInput::handbrakeInput);
    f.field("clutchInput", &PlayerInput::clutchInput);
    f.field("boostInput", &PlayerInput::boostInput);
}
void Orvik_Recorder::PlayerTransform::Describe(engine::Fields<PlayerTransform>& f) {
    f.field("position", &PlayerTransform::position);
    f.field("rotation", &PlayerTransform::rotation);
}
void Orvik_Recorder::PlayerRigidBody::Describe(engine::Fields<PlayerRigidBody>& f) {
    f.field("velocity", &PlayerRigidBody::velocity);
    f.field("angularVelocity", &PlayerRigidBody::angularVelocity);
}
void Orvik_Recorder::RecordedClip::Describe(engine::Fields<RecordedClip>& f) {
    f.field("recordName", &RecordedClip::recordName);
    f.field("inputs", &RecordedClip::inputs);
    f.field("transforms", &RecordedClip::transforms);
    f.field("rigids", &RecordedClip::rigids);
}

// The mode, the limits and the clocks are listed; the recording lists, the clip and the playback
// frame are not.
void Orvik_Recorder::Describe(engine::Fields<Orvik_Recorder>& f) {
    f.field("mode", &Orvik_Recorder::mode);
    f.field("maxRecordingDuration", &Orvik_Recorder::maxRecordingDuration);
    f.field("maxRecordingFrames", &Orvik_Recorder::maxRecordingFrames);
    f.field("recordingTime", &Orvik_Recorder::recordingTime);
    f.field("playbackTime", &Orvik_Recorder::playbackTime);
}

Orvik_Recorder::Orvik_Recorder() = default;
Orvik_Recorder::~Orvik_Recorder() = default;

// ---------------------------------------------------------------------------------------- lifecycle

void Orvik_Recorder::OnCreate() {
    InitializeLists();
}

void Orvik_Recorder::OnEnable() {
    // Empties the recording lists only; a finished clip survives being disabled and enabled again.
    ClearRecordingData();
}

void Orvik_Recorder::OnDisable() {
    // Stop saves a recording in progress, so it has to run before the lists are cleared.
    Stop();
    ClearRecordingData();
}

void Orvik_Recorder::OnDestroy() {
    ClearRecordingData();
    // Drops this recorder's share of the clip; another holder of the pointer keeps it alive. The
    // swaps below free the lists' storage, which clearing would not do.
    recordedClip.reset();
    std::vector<PlayerInput>().swap(recordingInputs);
    std::vector<PlayerTransform>().swap(recordingTransforms);
    std::vector<PlayerRigidBody>().swap(recordingRigidbodies);
}

void Orvik_Recorder::OnUpdate() {
    if (mode == RecorderMode::Record) recordingTime += engine::Time::deltaTime();
}

void Orvik_Recorder::OnFixedUpdate() {
    if (mode == RecorderMode::Play)
        PlayFrame();
    else if (mode == RecorderMode::Record)
        RecordFrame();
}

// ---------------------------------------------------------------------------------------- operations

void Orvik_Recorder::ReleaseVehicle() {
    // Acts only if playback took the vehicle and it is still alive. The flag is cleared in either
    // case, so a further call changes nothing.
    Orvik_CarControllerV4* car = CarController();
    if (holdsVehicle_ && car && car->alive()) car->SetExternalControl(vehicleWasExternal_);
    holdsVehicle_ = false;
}

void Orvik_Recorder::Record() {
    if (mode == RecorderMode::Record) {
        SaveRecording();
        mode = RecorderMode::Neutral;
    } else {
        // Also reached during playback: recording then takes over, and the release below gives the
        // vehicle back its earlier control setting.
        ClearRecordingData();
        mode = RecorderMode::Record;
    }
    ReleaseVehicle();
}

void Orvik_Recorder::Play() {
    if (mode == RecorderMode::Play) {
        Stop();
        return;
    }
    // A recording in progress is finished, not lost: it becomes the clip that plays.
    if (mode == RecorderMode::Record) {
        SaveRecording();
        mode = RecorderMode::Neutral;
    }
    // With nothing to play the mode stays neutral. If the recording just ended had no step, an
    // earlier clip is still there and plays instead.
    if (!recordedClip || recordedClip->frameCount() == 0) return;
    mode = RecorderMode::Play;
    playbackTime = 0.0f;
    playbackFrame = 0;
    Orvik_CarControllerV4* car = CarController();
    if (car && car->alive()) {
        // The old setting is read before the switch, and only when the vehicle is not already
        // held; otherwise playback's own `true` would be remembered as the original.
        if (!holdsVehicle_) vehicleWasExternal_ = car->externalController;
        holdsVehicle_ = true;
        car->SetExternalControl(true);
    }
}

void Orvik_Recorder::Stop() {
    // Must come before anything that empties the lists. RecordFrame and PlayFrame also end up here
    // when they cannot go on.
    if (mode == RecorderMode::Record) SaveRecording();
    mode = RecorderMode::Neutral;
    playbackTime = 0.0f;
    playbackFrame = 0;
    ReleaseVehicle();
}

void Orvik_Recorder::SaveRecording() {
    // The constructor receives copies of the lists, so clearing them afterwards does not touch the
    // clip. An empty recording leaves the previous clip in place.
    if (!recordingInputs.empty())
        recordedClip = std::make_shared<RecordedClip>(recordingInputs, recordingTransforms,
                                                      recordingRigidbodies, RecordingName());
    ClearRecordingData();
}

void Orvik_Recorder::ClearRecordingData() {
    ClearAndTrim(recordingInputs);
    ClearAndTrim(recordingTransforms);
    ClearAndTrim(recordingRigidbodies);
    recordingTime = 0.0f;
}

void Orvik_Recorder::InitializeLists() {
    // Reserves only for a list without storage, so repeated calls are harmless. 3600 steps last 72
    // s at a step of 0.02 s.
    if (recordingInputs.capacity() == 0) recordingInputs.reserve(INITIAL_CAPACITY);
    if (recordingTransforms.capacity() == 0) recordingTransforms.reserve(INITIAL_CAPACITY);
    if (recordingRigidbodies.capacity() == 0) recordingRigidbodies.reserve(INITIAL_CAPACITY);
}

void Orvik_Recorder::ClearRecordedClip() {
    recordedClip.reset();
}

engine::Routine Orvik_Recorder::ClearRecordedClipAsync() {
    recordedClip.reset();
    // The clip is already gone at this point; the routine only finishes one frame later.
    co_await engine::NextFrame{};
    // Memory is returned as the clip is dropped; there is no collector to ask for a slice.
}

// Shares the clip with the caller and leaves mode and frame index alone: during playback the next
// step continues at the same index in the new clip.
bool Orvik_Recorder::SetClip(std::shared_ptr<RecordedClip> clip) {
    if (!clip || clip->frameCount() == 0) return false;
    recordedClip = std::move(clip);
    return true;
}

// ---------------------------------------------------------------------------------------- steps

void Orvik_Recorder::RecordFrame() {
    Orvik_CarControllerV4* car = CarController();
    // The limits are tested before a step is stored. At a step of 0.02 s, 300 s is about 15000
    // steps, so the default time limit comes before the 18000 steps. The signed casts make a
    // negative frame limit stop at once instead of comparing as a huge unsigned number.
    if (recordingTime >= maxRecordingDuration ||
        static_cast<long long>(recordingInputs.size()) >= static_cast<long long>(maxRecordingFrames) ||
        !car || !car->alive()) {
        Stop();
        return;
    }
    recordingInputs.push_back({car->throttleInput, car->brakeInput, car->steerInput, car->handbrakeInput,
                               car->clutchInput, car->boostInput});
    const engine::Transform& t = car->transform();
    recordingTransforms.push_back({t.position(), t.rotation()});
    engine::RigidBody* body = car->Rigid();
    // A vehicle without a body stores zero velocities, so all three lists grow together and one
    // index means one step in each.
    recordingRigidbodies.push_back({body ? body->velocity() : engine::Vector3::zero(),
                                    body ? body->angularVelocity() : engine::Vector3::zero()});
}

void Orvik_Recorder::PlayFrame() {
    if (!recordedClip || recordedClip->frameCount() == 0) {
        Stop();
        return;
    }
    // The index is taken before the counter moves on. A clip of 3 frames plays 0, 1 and 2, and the
    // fourth step stops playback and releases the vehicle.
    const size_t index = static_cast<size_t>(playbackFrame);
    ++playbackFrame;
    playbackTime += engine::Time::fixedDeltaTime();
    Orvik_CarControllerV4* car = CarController();
    if (index >= recordedClip->frameCount() || !car || !car->alive()) {
        Stop();
        return;
    }
    const PlayerInput& in = recordedClip->inputs[index];
    car->throttleInput = in.throttleInput;
    car->brakeInput = in.brakeInput;
    car->steerInput = in.steerInput;
    car->handbrakeInput = in.handbrakeInput;
    car->clutchInput = in.clutchInput;
    car->boostInput = in.boostInput;
    const PlayerTransform& pose = recordedClip->transforms[index];
    // The pose goes to the transform and, if there is one, to the body, so both agree. The stored
    // velocities then replace whatever motion the body had.
    car->transform().SetPositionAndRotation(pose.position, pose.rotation);
    if (engine::RigidBody* body = car->Rigid()) {
        body->setPosition(pose.position);
        body->setRotation(pose.rotation);
        body->setVelocity(recordedClip->rigids[index].velocity);
        body->setAngularVelocity(recordedClip->rigids[index].angularVelocity);
    }
}
