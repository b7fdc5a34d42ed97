/*
 * Overwrites the current render settings and switches on the low beams of the scene's cars. It
 * must run after the scene is built, because it changes only the light and vehicles already listed
 * there.
 */
#include "apps/orvik-demo/DemoNight.h"

#include "apps/orvik-demo/DemoScene.h"
#include "engine/render/Light.h"
#include "engine/render/RenderSettings.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

namespace orvik_demo {

void MakeNight(DemoScene& scene) {
    engine::RenderSettings& rs = engine::RenderSettings::current();
    rs.skyZenith = engine::Color{0.008f, 0.012f, 0.03f, 1};
    rs.skyHorizon = engine::Color{0.03f, 0.04f, 0.07f, 1};
    rs.skyGround = engine::Color{0.02f, 0.02f, 0.025f, 1};
    rs.ambientSky = engine::Color{0.035f, 0.045f, 0.07f, 1};
    rs.ambientGround = engine::Color{0.015f, 0.015f, 0.02f, 1};
    rs.fog = true;
    rs.fogMode = engine::FogMode::Exponential;
    rs.fogDensity = 0.006f;
    rs.fogColor = engine::Color{0.015f, 0.02f, 0.035f, 1};
    // Moonlight: cold and faint, still casting soft shadows.
    if (engine::Light* moon = scene.sun) {
        // The sun's own light is recoloured and dimmed, so no second light is added; a scene
        // without one skips this.
        moon->color = engine::Color{0.6f, 0.7f, 1.0f, 1};
        moon->intensity = 0.08f;
    }
    for (Orvik_CarControllerV4* car : scene.vehicles)
        if (car) car->lowBeamHeadLightsOn = true;
}

} // namespace orvik_demo
