// The customization layer reaching the car's lamps and pipes: the headlight colour tints the
// headlights' lights (and is captured from them and stored with the statistics), and the flame
// preview keeps the exhaust flames on.
#include "engine/render/ParticleSystem.h"
#include "orvik/accessories/Orvik_Exhaust.h"
#include "orvik/accessories/Orvik_Light.h"
#include "orvik/customization/Orvik_Customization_API.h"
#include "orvik/customization/Orvik_Customizer_CustomizationManager.h"
#include "orvik/customization/Orvik_PrefsX.h"
#include "tests/orvik/customization/CustomizationFixture.h"

namespace {

using LT = Orvik_Light::LightType;

// Keeps the order of AllLights, so two results for the same car can be compared element by
// element. Empty entries are skipped, but a matching lamp must have a light source.
std::vector<engine::Color> ColoursOf(Orvik_CarControllerV4& car, LT type) {
    std::vector<engine::Color> out;
    for (const auto& l : car.AllLights())
        if (l && l->lightType == type) out.push_back(l->LightSource()->color);
    return out;
}

TEST_F(CustomizationTest, HeadlightColourTintsTheHeadlightsOnly) {
    Orvik_CarControllerV4* car = Spawn();
    ASSERT_NE(car, nullptr);
    Frames(2);
    Orvik_Customizer_CustomizationManager* m = car->Customizer()->CustomizationManager();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->customizationData);
    // Read after the first frames but before any tint, so it still holds the colour that
    // initialization captured.
    const std::vector<engine::Color> authored = ColoursOf(*car, LT::HeadLight);
    ASSERT_EQ(authored.size(), 2u);
    EXPECT_EQ(m->customizationData->headlightColor, authored.front()) << "captured from the first headlight";
    // The brake lamps are recorded as a control group: a tint applied to every lamp would pass the
    // headlight checks and fail on these.
    const std::vector<engine::Color> brakes = ColoursOf(*car, LT::BrakeLight);

    const engine::Color amber{1, 0.6f, 0.2f, 1};
    m->SetHeadlightsColor(amber);
    for (const engine::Color& c : ColoursOf(*car, LT::HeadLight)) EXPECT_EQ(c, amber);
    EXPECT_EQ(ColoursOf(*car, LT::BrakeLight), brakes) << "other lamps keep their colour";
    EXPECT_EQ(m->customizationData->headlightColor, amber);

    // The static operation also switches the low beams on; the statistics store the colour.
    const engine::Color blue{0.6f, 0.7f, 1, 1};
    // Switched off first so that the check after the call shows the call itself turning the beams
    // on.
    car->lowBeamHeadLightsOn = false;
    Orvik_Customization_API::SetHeadlightsColor(car, blue);
    EXPECT_TRUE(car->lowBeamHeadLightsOn);
    for (const engine::Color& c : ColoursOf(*car, LT::HeadLight)) EXPECT_EQ(c, blue);
    Orvik_Customization_API::SaveStats(car);
    // The statistics use a key of their own, made from the object's name and a suffix, separate
    // from the loadout stored under the vehicle's name.
    const std::string key = car->sceneObject().name() + "_HeadlightsColor";
    ASSERT_TRUE(Store().HasKey(key));
    EXPECT_EQ(Orvik_PrefsX::GetColor(key), blue);
}

TEST_F(CustomizationTest, FlamePreviewKeepsEveryPipeAlight) {
    Orvik_CarControllerV4* car = Spawn();
    ASSERT_NE(car, nullptr);
    Frames(2);
    auto pipes = car->sceneObject().GetComponentsInChildren<Orvik_Exhaust>(true);
    ASSERT_FALSE(pipes.empty());
    Orvik_Customization_API::SetExhaustFlame(car, true);
    // The flag is set within the call, so no frame is needed here. The particle emission follows
    // only as frames run, which is why the checks below step the world first.
    for (Orvik_Exhaust* e : pipes) EXPECT_TRUE(e->previewFlames);
    car->engineRunning = true;
    Frames(3);
    for (Orvik_Exhaust* e : pipes) EXPECT_TRUE(e->flame && e->flame->emissionEnabled);
    Orvik_Customization_API::SetExhaustFlame(car, false);
    Frames(3);
    // Both must be off: the preview flag, and the emission it kept on, even though the engine is
    // still running.
    for (Orvik_Exhaust* e : pipes) EXPECT_FALSE(e->previewFlames || e->flame->emissionEnabled);
}

} // namespace
