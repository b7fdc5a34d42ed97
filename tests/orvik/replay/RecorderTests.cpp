// The recorder: its modes, caps and clip, playback by whole physics steps, and the scene manager's
// record / replay commands acting on one recorder per vehicle.
#include "orvik/replay/Orvik_Recorder.h"

#include "engine/core/Core.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <gtest/gtest.h>

namespace {

using engine::Quaternion;
using engine::Vector3;
using Mode = Orvik_Recorder::RecorderMode;

class RecorderTest : public ::testing::Test {
protected:
    engine::World world;
    RecorderTest() { world.BeginPlay(); }

    /// A vehicle without wheels or physics world: its body keeps what it is given.
    Orvik_CarControllerV4* MakeCar(const Vector3& at = {}) {
        engine::SceneObject* obj = world.CreateObject("Car");
        obj->SetActive(false);
        obj->transform().setPosition(at);
        auto* car = obj->AddComponent<Orvik_CarControllerV4>();
        car->overrideBehavior = true;
        obj->SetActive(true);
        return car;
    }
    Orvik_Recorder* MakeRecorder(Orvik_CarControllerV4* car) {
        auto* r = world.CreateObject("Recorder")->AddComponent<Orvik_Recorder>();
        r->SetCarController(car);
        return r;
    }
    /// Moves the car a little each step (as a drive would) so every frame differs.
    void Steps(Orvik_CarControllerV4* car, int n, float dt) {
        for (int i = 0; i < n; ++i) {
            if (car && car->alive()) {
                const Vector3 p = car->transform().position();
                car->transform().setPosition({p.x, p.y, p.z + 0.1f});
                car->steerInput = std::fmod(p.z, 1.0f);
            }
            world.Step(dt);
        }
    }
};

struct CapCase {
    float step; ///< s
    int frames; ///< steps recorded before it stops by itself
    const char* why;
};

TEST_F(RecorderTest, RecordingStopsByItselfAtItsCapsAndKeepsTheRecordedPart) {
    // 300 s at 50 steps a second is 15000 steps; at 100 a second the 18000-step cap comes first.
    const CapCase cases[] = {{0.02f, 15000, "300 s"}, {0.01f, 18000, "18000 steps"}};
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.why);
        world.time.fixedDeltaTime = c.step;
        Orvik_CarControllerV4* car = MakeCar();
        Orvik_Recorder* rec = MakeRecorder(car);
        rec->Record();
        Steps(car, c.frames + 50, c.step);
        EXPECT_EQ(rec->mode, Mode::Neutral);
        ASSERT_TRUE(rec->recordedClip);
        EXPECT_NEAR(static_cast<int>(rec->recordedClip->frameCount()), c.frames, 1);
        EXPECT_EQ(rec->recordedClip->recordName.rfind("Recording_", 0), 0u);
        EXPECT_EQ(rec->recordedClip->recordName.size(), std::string("Recording_yyyyMMdd_HHmmss").size());
        // The lists grew past 14400 and were shrunk back to their first size when cleared.
        EXPECT_TRUE(rec->recordingInputs.empty());
        EXPECT_EQ(rec->recordingInputs.capacity(), static_cast<size_t>(Orvik_Recorder::INITIAL_CAPACITY));
        EXPECT_EQ(rec->recordingTransforms.capacity(), static_cast<size_t>(Orvik_Recorder::INITIAL_CAPACITY));
        engine::Object::DestroyImmediate(&car->sceneObject());
        engine::Object::DestroyImmediate(&rec->sceneObject());
    }
}

TEST_F(RecorderTest, PlaybackPlaysOneStoredFramePerStepAtAnyStepSize) {
    world.time.fixedDeltaTime = 0.02f;
    Orvik_CarControllerV4* car = MakeCar();
    Orvik_Recorder* rec = MakeRecorder(car);
    rec->Record();
    Steps(car, 60, 0.02f);
    rec->Record(); // saves
    ASSERT_TRUE(rec->recordedClip);
    const auto clip = rec->recordedClip;
    ASSERT_EQ(clip->frameCount(), 60u);
    // Played at a step a third as long (a float sum of 1/150 s would repeat or skip frames).
    world.time.fixedDeltaTime = 1.0f / 150.0f;
    rec->Play();
    ASSERT_EQ(rec->mode, Mode::Play);
    EXPECT_TRUE(car->externalController);
    for (size_t k = 0; k < 60; ++k) {
        world.Step(1.0f / 150.0f);
        EXPECT_EQ(car->transform().position(), clip->transforms[k].position) << "step " << k;
        EXPECT_EQ(car->steerInput, clip->inputs[k].steerInput) << "step " << k;
    }
    EXPECT_EQ(rec->playbackFrame, 60);
    world.Step(1.0f / 150.0f);
    EXPECT_EQ(rec->mode, Mode::Neutral) << "the end of the clip stops playback";
    EXPECT_FALSE(car->externalController) << "control back to the player";
}

TEST_F(RecorderTest, ModesAndClipsFollowTheirRules) {
    world.time.fixedDeltaTime = 0.02f;
    Orvik_CarControllerV4* car = MakeCar();
    Orvik_Recorder* rec = MakeRecorder(car);
    // Play without a clip does nothing.
    rec->Play();
    EXPECT_EQ(rec->mode, Mode::Neutral);
    EXPECT_FALSE(car->externalController);
    // A first clip.
    rec->Record();
    Steps(car, 10, 0.02f);
    rec->Stop();
    ASSERT_TRUE(rec->recordedClip);
    const auto first = rec->recordedClip;
    // A new recording keeps the old clip until it is saved; an empty recording keeps it too.
    rec->Record();
    EXPECT_EQ(rec->recordedClip, first);
    rec->Record();
    EXPECT_EQ(rec->recordedClip, first) << "saving an empty recording keeps the clip";
    // Play while recording finishes the recording first and plays it.
    rec->Record();
    Steps(car, 5, 0.02f);
    rec->Play();
    EXPECT_EQ(rec->mode, Mode::Play);
    ASSERT_NE(rec->recordedClip, first);
    EXPECT_EQ(rec->recordedClip->frameCount(), 5u);
    // Record while playing starts a new recording and gives control back.
    rec->Record();
    EXPECT_EQ(rec->mode, Mode::Record);
    EXPECT_FALSE(car->externalController);
    // Stop once the vehicle is gone: the mode resets, nothing touches the missing vehicle.
    rec->Stop();
    rec->Play();
    engine::Object::DestroyImmediate(&car->sceneObject());
    rec->Stop();
    EXPECT_EQ(rec->mode, Mode::Neutral);
    rec->Record();
    world.Step(0.02f);
    EXPECT_EQ(rec->mode, Mode::Neutral) << "recording without a vehicle stops";
}

TEST_F(RecorderTest, PlaybackHandsAnExternallyDrivenVehicleBackToItsDriver) {
    world.time.fixedDeltaTime = 0.02f;
    Orvik_CarControllerV4* car = MakeCar();
    car->SetExternalControl(true); // an AI driver's car
    Orvik_Recorder* rec = MakeRecorder(car);
    rec->Record();
    Steps(car, 5, 0.02f);
    rec->Play();
    Steps(nullptr, 10, 0.02f);
    EXPECT_EQ(rec->mode, Mode::Neutral);
    EXPECT_TRUE(car->externalController) << "the AI keeps its car";
}

TEST_F(RecorderTest, SceneManagerKeepsOneRecorderPerVehicleAndCommandsThemAll) {
    world.time.fixedDeltaTime = 0.02f;
    Orvik_SceneManager* manager = Orvik_SceneManager::Instance();
    manager->useRecord = true;
    manager->registerLastSpawnedVehicleAsPlayerVehicle = false;
    Orvik_CarControllerV4* a = MakeCar();
    Orvik_CarControllerV4* b = MakeCar({10, 0, 0});
    world.Step(0.02f);                           // they announce themselves at the end of their first frame
    Orvik_Events::Event_OnOrvikPlayerSpawned(a); // again: still one recorder for it
    ASSERT_EQ(manager->allRecorders.size(), 2u);
    EXPECT_EQ(manager->allRecorders[0]->CarController(), a);
    EXPECT_EQ(manager->allRecorders[1]->CarController(), b);

    Orvik_Events::Event_OnRecord();
    for (auto& r : manager->allRecorders) EXPECT_EQ(r->mode, Mode::Record);
    Steps(a, 10, 0.02f);
    EXPECT_EQ(manager->recordMode, Orvik_SceneManager::RecordMode::Record);
    Orvik_Events::Event_OnReplay();
    for (auto& r : manager->allRecorders) EXPECT_EQ(r->mode, Mode::Play);
    world.Step(0.02f);
    EXPECT_EQ(manager->recordMode, Orvik_SceneManager::RecordMode::Play);
    manager->Stop();
    for (auto& r : manager->allRecorders) EXPECT_EQ(r->mode, Mode::Neutral);

    // A destroyed vehicle's recorder goes within two physics steps.
    engine::Object::DestroyImmediate(&b->sceneObject());
    Steps(nullptr, 3, 0.02f);
    ASSERT_EQ(manager->allRecorders.size(), 1u);
    EXPECT_EQ(manager->allRecorders[0]->CarController(), a);

    // Without useRecord the commands do nothing.
    manager->useRecord = false;
    manager->Record();
    EXPECT_EQ(manager->allRecorders[0]->mode, Mode::Neutral);
}

} // namespace
