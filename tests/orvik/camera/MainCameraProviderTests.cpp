// The main camera provider: lazy lookup, passive change detection through rendering.
#include "orvik/camera/Orvik_MainCameraProvider.h"

#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "orvik/foundation/Orvik_SceneManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks when the static main camera provider announces a change and when it only updates its
// cache. Tests create tagged or untagged cameras, then either read the provider directly or step
// the world so that the renderer draws them. The fixture's handler records each announcement in
// order. Provider state is static and outlives a test, so BeginPlay resets it at the start and the
// destructor clears it again.
class MainCameraProviderTest : public ::testing::Test {
protected:
    MainCameraProviderTest() {
        world.BeginPlay(); // reset, then the render hook of this world
        // Subscribed after BeginPlay, because the reset there would drop the handler.
        Orvik_MainCameraProvider::AddMainCameraChanged([this](engine::Camera* c) { announced.push_back(c); });
    }
    // The handler captures this fixture, so it has to be dropped before the members it writes to
    // are destroyed.
    ~MainCameraProviderTest() override { Orvik_MainCameraProvider::ResetStatics(); }
    engine::Camera* MakeCamera(const char* name, bool tagged) {
        engine::SceneObject* o = world.CreateObject(name);
        if (tagged) o->setTag("MainCamera");
        return o->AddComponent<engine::Camera>();
    }
    engine::World world;
    engine::Renderer renderer{world}; // null backend; goes before the world
    std::vector<engine::Camera*> announced;
};

TEST_F(MainCameraProviderTest, ReadingBeforeAnyFrameLooksUpAndAnnouncesNothing) {
    engine::Camera* main = MakeCamera("Main", true);
    MakeCamera("Other", false);
    EXPECT_EQ(Orvik_MainCameraProvider::MainCamera(), main);
    EXPECT_TRUE(announced.empty());
    // The read above already cached this camera, so rendering it is no change.
    world.Step(0.02f);
    EXPECT_TRUE(announced.empty()) << "the rendered camera is already the cached one";
}

TEST_F(MainCameraProviderTest, SameMainCameraEveryFrameIsAnnouncedOnce) {
    engine::Camera* main = MakeCamera("Main", true);
    MakeCamera("Untagged", false);
    // Nothing is read first, so the first frame finds an empty cache and announces; the other four
    // find the same camera.
    for (int i = 0; i < 5; ++i) world.Step(0.02f);
    EXPECT_EQ(announced, (std::vector<engine::Camera*>{main}));
}

TEST_F(MainCameraProviderTest, TwoTaggedCamerasAlternateEveryFrame) {
    engine::Camera* a = MakeCamera("A", true);
    engine::Camera* b = MakeCamera("B", true);
    world.Step(0.02f);
    world.Step(0.02f);
    // Both cameras render in each frame, and each one differs from the camera cached just before
    // it, so two frames give four announcements.
    EXPECT_EQ(announced, (std::vector<engine::Camera*>{a, b, a, b}));
}

TEST_F(MainCameraProviderTest, StaleCacheIsRepairedOnReadAndForceRefreshWithoutCameraIsSilent) {
    Orvik_MainCameraProvider::ForceRefresh();
    EXPECT_EQ(Orvik_MainCameraProvider::MainCamera(), nullptr);
    EXPECT_TRUE(announced.empty());

    engine::Camera* first = MakeCamera("First", true);
    Orvik_MainCameraProvider::ForceRefresh();
    EXPECT_EQ(announced, (std::vector<engine::Camera*>{first}));
    // An inactive camera no longer counts as main, which makes the cached entry stale without any
    // frame being rendered.
    first->sceneObject().SetActive(false);
    engine::Camera* second = MakeCamera("Second", true);
    EXPECT_EQ(Orvik_MainCameraProvider::MainCamera(), second);
    EXPECT_EQ(announced.size(), 1u) << "the lazy repair does not announce";
}

TEST_F(MainCameraProviderTest, SceneManagerFollowsTheChangeEvent) {
    Orvik_SceneManager* manager = Orvik_SceneManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->activeMainCamera);
    engine::Camera* main = MakeCamera("Main", true);
    world.Step(0.02f);
    EXPECT_EQ(manager->activeMainCamera.get(), main);
    // Destroyed at once, so its unsubscribing shows in the count on the next line.
    engine::Object::DestroyImmediate(&manager->sceneObject());
    const size_t subscribers = Orvik_MainCameraProvider::MainCameraChangedSubscribers();
    EXPECT_EQ(subscribers, 1u) << "the destroyed manager unsubscribed; the fixture's handler stays";
}

TEST_F(MainCameraProviderTest, ResetDropsSubscribersAndCleanupKeepsThem) {
    // Cleanup takes away the render hook but leaves the subscriber list; only ResetStatics below
    // empties it.
    Orvik_MainCameraProvider::Cleanup();
    EXPECT_EQ(Orvik_MainCameraProvider::MainCameraChangedSubscribers(), 1u);
    MakeCamera("Main", true);
    world.Step(0.02f);
    EXPECT_TRUE(announced.empty()) << "no render hook after cleanup";
    Orvik_MainCameraProvider::ResetStatics();
    EXPECT_EQ(Orvik_MainCameraProvider::MainCameraChangedSubscribers(), 0u);
}

} // namespace
