// The police siren's rhythm: red in even seconds, blue in odd ones, each on one tick of three;
// fast rise, slow fade; an AI car's siren follows its chase target.
#include "engine/core/Core.h"
#include "engine/render/Light.h"
#include "orvik/accessories/Orvik_PoliceSiren.h"
#include "orvik/ai/Orvik_AICarController.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class PoliceSirenTest : public ::testing::Test {
protected:
    PoliceSirenTest() {
        world.BeginPlay();
        car = engine::SceneObject::Create("Police");
        siren = car->AddComponent<Orvik_PoliceSiren>();
        siren->setEnabled(false); // the tests drive its frames
        red = Lamp("Red");
        blue = Lamp("Blue");
        siren->redLights = {engine::Ref<engine::Light>(red)};
        siren->blueLights = {engine::Ref<engine::Light>(blue)};
    }
    engine::Light* Lamp(const char* name) {
        engine::SceneObject* o = engine::SceneObject::Create(name);
        o->transform().SetParent(&car->transform(), false);
        auto* light = o->AddComponent<engine::Light>();
        light->intensity = 0.5f;
        return light;
    }
    engine::World world;
    engine::SceneObject* car = nullptr;
    Orvik_PoliceSiren* siren = nullptr;
    engine::Light* red = nullptr;
    engine::Light* blue = nullptr;
};

TEST_F(PoliceSirenTest, EachTickMovesTheLightSetsAsTheRhythmSays) {
    // Ticks are whole 1/20 s counted in threes: 4.07 s is tick 81 (0), 4.12 s tick 82 (1). One 10 ms
    // frame from intensity 0.5 moves toward 1 by 0.5 (× 50), toward 0 by 0.1 (× 10), and toward 0
    // by 0.5 while off.
    const struct {
        const char* when;
        bool on;
        double time;
        float red, blue;
    } cases[] = {
        {"even second, tick 0", true, 4.07, 0.75f, 0.5f},  // red rises, blue left alone
        {"even second, tick 1", true, 4.12, 0.45f, 0.45f}, // both fade
        {"even second, tick 2", true, 4.17, 0.45f, 0.45f},
        {"odd second, tick 0", true, 5.12, 0.45f, 0.75f}, // blue rises, red fades
        {"odd second, tick 1", true, 5.17, 0.45f, 0.45f},
        {"off", false, 4.07, 0.25f, 0.25f},
    };
    for (const auto& c : cases) {
        red->intensity = blue->intensity = 0.5f;
        siren->SetSiren(c.on);
        siren->Flash(c.time, 0.01f);
        EXPECT_NEAR(red->intensity, c.red, 1e-5f) << c.when;
        EXPECT_NEAR(blue->intensity, c.blue, 1e-5f) << c.when;
    }
}

TEST_F(PoliceSirenTest, RedNeverLightsInOddSecondsAndEmptyLightsAreSkipped) {
    siren->redLights.push_back({}); // an empty entry
    siren->SetSiren(true);
    red->intensity = blue->intensity = 0.0f;
    float redMost = 0, blueMost = 0;
    for (double t = 1.0; t < 2.0; t += 0.01) {
        siren->Flash(t, 0.01f);
        redMost = std::max(redMost, red->intensity);
        blueMost = std::max(blueMost, blue->intensity);
    }
    EXPECT_EQ(redMost, 0.0f);
    EXPECT_GT(blueMost, 0.7f);
}

TEST_F(PoliceSirenTest, AnAIPoliceCarWithoutAChaseTargetFadesOutEvenIfAuthoredOn) {
    Orvik_AICarController* ai = car->AddComponent<Orvik_AICarController>();
    siren->AI = engine::Ref<Orvik_AICarController>(ai);
    siren->sirenMode = Orvik_PoliceSiren::SirenMode::On;
    siren->setEnabled(true);
    red->intensity = blue->intensity = 1.0f;
    for (int i = 0; i < 10; ++i) world.Step(0.02f);
    EXPECT_EQ(siren->sirenMode, Orvik_PoliceSiren::SirenMode::Off);
    EXPECT_LT(red->intensity, 1e-4f);
    EXPECT_LT(blue->intensity, 1e-4f);

    engine::SceneObject* target = engine::SceneObject::Create("Target");
    ai->targetChase = engine::Ref<engine::Transform>(&target->transform());
    world.Step(0.02f);
    EXPECT_EQ(siren->sirenMode, Orvik_PoliceSiren::SirenMode::On);
}

TEST_F(PoliceSirenTest, FindsTheAIAboveItWhenCreated) {
    engine::SceneObject* root = engine::SceneObject::Create("Car");
    root->SetActive(false);
    auto* ai = root->AddComponent<Orvik_AICarController>();
    ai->setEnabled(false); // found even when inactive
    engine::SceneObject* bar = engine::SceneObject::Create("Bar");
    bar->transform().SetParent(&root->transform(), false);
    auto* barSiren = bar->AddComponent<Orvik_PoliceSiren>();
    root->SetActive(true);
    EXPECT_EQ(barSiren->AI.get(), ai);
}

} // namespace
