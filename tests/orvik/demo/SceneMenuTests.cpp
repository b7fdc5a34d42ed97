// The demo's scene menu with the demo's own menu scene: it survives scene loads, a second one
// arriving with a reloaded menu scene destroys itself, its panels list the scene table and reset
// when the menu scene returns, and its loading bar follows an asynchronous load.
#include "engine/assets/SceneLoader.h"
#include "engine/core/Core.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "orvik/demo/Orvik_AIO.h"
#include "orvik/registry/Orvik_RegisterTypes.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class SceneMenu : public ::testing::Test {
protected:
    SceneMenu() {
        Orvik_RegisterTypes();
        world.BeginPlay();
    }
    int LiveMenus() const {
        int n = 0;
        for (engine::SceneObject* o : world.objects())
            if (o->alive() && o->GetComponent<Orvik_AIO>()) ++n;
        return n;
    }
    engine::World world;
    engine::PhysicsWorld physics{world};
};

TEST_F(SceneMenu, TheFirstMenuStaysAcrossLoadsAndASecondOneDestroysItself) {
    ASSERT_TRUE(engine::SceneLoader::LoadScene("menu"));
    world.Step(0.02f);
    Orvik_AIO* menu = Orvik_AIO::instance.get();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->aioSceneBuildIndex, engine::SceneLoader::Table()->indexOf("menu"));
    EXPECT_TRUE(menu->PanelsShown());
    EXPECT_FALSE(menu->back->activeSelf());
    // Every scene of the table has its button in the panel its row names; the menu has none.
    EXPECT_EQ(menu->SceneButton("test-track")->transform().parent(), &menu->levels->transform());
    EXPECT_EQ(menu->SceneButton("showroom")->transform().parent(), &menu->ZelvoLevels->transform());
    EXPECT_EQ(menu->SceneButton("menu"), nullptr);

    // A scene button folds the menu to the back button and loads its scene.
    menu->SceneButton("showroom")->GetComponent<engine::Button>()->onClick();
    EXPECT_FALSE(menu->PanelsShown());
    EXPECT_TRUE(menu->back->activeSelf());
    ASSERT_TRUE(menu->async);
    engine::Slider* bar = menu->slider.get();
    bool barShown = false, barFollows = true;
    for (int i = 0; i < 2000 && !menu->async->isDone(); ++i) {
        world.Step(0.02f);
        if (menu->async->isDone()) break;
        barShown = barShown || bar->sceneObject().activeSelf();
        barFollows =
            barFollows && (!bar->sceneObject().activeSelf() || bar->value() <= menu->async->progress());
        if (menu->async->progress() == 0.0f) std::this_thread::yield();
    }
    ASSERT_TRUE(menu->async->succeeded());
    EXPECT_TRUE(barShown) << "the loading bar shows while the scene loads";
    EXPECT_TRUE(barFollows);
    world.Step(0.02f);
    EXPECT_FALSE(bar->sceneObject().activeSelf()) << "and hides once it is done";
    EXPECT_EQ(world.activeScene().name(), "showroom");
    EXPECT_EQ(Orvik_AIO::instance.get(), menu) << "the menu lived through the load";
    EXPECT_FALSE(menu->PanelsShown());

    // Back: the menu scene comes again with a menu of its own, which goes; the panels reopen.
    menu->back->GetComponent<engine::Button>()->onClick();
    for (int i = 0; i < 2000 && !menu->async->isDone(); ++i) world.Step(0.02f);
    world.Step(0.02f);
    EXPECT_EQ(world.activeScene().name(), "menu");
    EXPECT_EQ(Orvik_AIO::instance.get(), menu);
    EXPECT_EQ(LiveMenus(), 1) << "the newcomer destroyed itself";
    EXPECT_TRUE(menu->PanelsShown());
    EXPECT_FALSE(menu->back->activeSelf());
}

TEST_F(SceneMenu, AnUnknownSceneIsReportedAndNothingChanges) {
    ASSERT_TRUE(engine::SceneLoader::LoadScene("menu"));
    world.Step(0.02f);
    Orvik_AIO* menu = Orvik_AIO::instance.get();
    ASSERT_TRUE(menu);
    engine::LogCapture log;
    menu->LoadLevel("nowhere");
    world.Step(0.02f);
    ASSERT_TRUE(menu->async);
    EXPECT_TRUE(menu->async->isDone());
    EXPECT_FALSE(menu->async->succeeded());
    EXPECT_EQ(log.count("no scene \"nowhere\""), 1);
    EXPECT_EQ(world.activeScene().name(), "menu");
    EXPECT_FALSE(menu->slider->sceneObject().activeSelf());
}

} // namespace
