/*
 * Exercises the per-type singleton slot from first creation to refusal after quitting. Each test
 * runs in a fresh world from the fixture, but the slots and the quitting flag are static state
 * that outlives a world, so SetUp resets the flag before a test asks for an instance. The tests
 * then compare returned pointers and count the world's objects by name to tell a found instance
 * from a newly made one.
 */
#include "orvik/foundation/Orvik_Singleton.h"

#include "engine/core/StartupHooks.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

// At namespace scope so their full names are plain ("Orvik_TestManager").
class Orvik_TestManager : public Orvik_Singleton<Orvik_TestManager> {
public:
    // Stays false if the slot is filled only after the creation callback has run, so it proves the
    // order of those two steps.
    void OnCreate() override { sawSelfAsInstance = Instance() == this; }
    bool sawSelfAsInstance = false;
};
class Orvik_OtherManager : public Orvik_Singleton<Orvik_OtherManager> {};

namespace {

// Skips dead objects, because a destroyed one may still be listed in the world.
int CountObjectsNamed(engine::World& world, std::string_view name) {
    int n = 0;
    for (engine::SceneObject* o : world.objects())
        if (o->alive() && o->name() == name) ++n;
    return n;
}

class SingletonTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.BeginPlay(); // start-up hooks: clears the quitting flag of an earlier test
        Orvik_SingletonState::applicationIsQuitting = false;
    }
    engine::World world;
};

TEST_F(SingletonTest, FirstAccessCreatesOneObjectNamedAfterTypeAndSecondReturnsSame) {
    Orvik_TestManager* first = Orvik_TestManager::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->sceneObject().name(), "Orvik_TestManager");
    EXPECT_TRUE(first->sawSelfAsInstance) << "creation callbacks must already see the instance";
    EXPECT_EQ(Orvik_TestManager::Instance(), first);
    EXPECT_EQ(CountObjectsNamed(world, "Orvik_TestManager"), 1);
}

TEST_F(SingletonTest, ActiveComponentInSceneIsFoundNotDuplicated) {
    // The object's name differs from the type's, so a count of 0 for the type name shows that
    // nothing was created.
    engine::SceneObject* placed = world.CreateObject("Placed");
    auto* existing = placed->AddComponent<Orvik_OtherManager>();
    EXPECT_EQ(Orvik_OtherManager::Instance(), existing);
    EXPECT_EQ(CountObjectsNamed(world, "Orvik_OtherManager"), 0);
}

TEST_F(SingletonTest, AfterQuitInstanceIsEmptyAndCreatesNothing) {
    ASSERT_NE(Orvik_TestManager::Instance(), nullptr);
    world.Quit(); // the live singleton receives the quit callback
    EXPECT_TRUE(Orvik_SingletonState::applicationIsQuitting);
    EXPECT_EQ(Orvik_TestManager::Instance(), nullptr);
    // Taken just before the second type's access, so the comparison covers that call alone.
    const size_t objects = world.objects().size();
    EXPECT_EQ(Orvik_OtherManager::Instance(), nullptr) << "an empty slot must not create while quitting";
    EXPECT_EQ(world.objects().size(), objects);
}

TEST_F(SingletonTest, DestroyedInstanceEmptiesSlotAndNextAccessCreatesNewOne) {
    Orvik_TestManager* first = Orvik_TestManager::Instance();
    ASSERT_NE(first, nullptr);
    // From here on first must not be used. The test does not compare second with it either, since
    // a new object may get the same address.
    engine::Object::DestroyImmediate(&first->sceneObject());
    Orvik_TestManager* second = Orvik_TestManager::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->alive());
    EXPECT_EQ(CountObjectsNamed(world, "Orvik_TestManager"), 1);
}

TEST_F(SingletonTest, StartupHooksClearQuittingFlag) {
    Orvik_SingletonState::applicationIsQuitting = true;
    engine::RunStartupHooks();
    EXPECT_FALSE(Orvik_SingletonState::applicationIsQuitting);
    EXPECT_NE(Orvik_TestManager::Instance(), nullptr);
}

} // namespace
