// The smallest game on Orvik: load the test track, put a sedan on its spawn point, hold the
// throttle for ten seconds without a window, and print how fast it goes.
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Renderer.h"
#include "orvik/foundation/Orvik.h"
#include "orvik/foundation/Orvik_AssetLoading.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_Inputs.h"
#include "orvik/registry/Orvik_RegisterTypes.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main() {
    if (!std::getenv("ORVIK_ASSETS")) engine::Resources::SetRoot(MINIMAL_GAME_ASSETS);

    // Every content type a scene or vehicle may name, and the framework's start-up hooks.
    Orvik_RegisterTypes();

    engine::World world;
    world.BeginPlay();
    engine::PhysicsWorld physics(world);
    world.time.fixedDeltaTime = 0.02f;

    std::vector<engine::ContentError> errors;
    if (!engine::SceneLoader::LoadScene("test-track", &errors)) {
        std::fprintf(stderr, "minimal-game: the test track did not load: %s\n",
                     errors.empty() ? "?" : errors.front().text().c_str());
        return 1;
    }
    auto sedan = engine::Resources::TryLoad<engine::Template>("Vehicles/Sedan");
    if (!sedan.value) {
        std::fprintf(stderr, "minimal-game: the sedan did not load\n");
        return 1;
    }
    engine::Vector3 at{0, 1, 0};
    engine::Quaternion heading = engine::Quaternion::identity();
    if (engine::SceneObject* point = world.FindObject("Spawn point")) {
        at = point->transform().position();
        heading = engine::Quaternion::Euler(0, point->transform().eulerAngles().y, 0);
    }
    Orvik_CarControllerV4* car = Orvik::SpawnOrvik(*sedan.value, at, heading, true, true, true);
    if (!car) {
        std::fprintf(stderr, "minimal-game: the sedan has no vehicle controller\n");
        return 1;
    }

    // Our own inputs record instead of the keyboard: full throttle, straight ahead.
    auto inputs = std::make_shared<Orvik_Inputs>();
    inputs->throttleInput = 1.0f;
    car->OverrideInputs(inputs);

    float top = 0;
    for (int frame = 1; frame <= 600; ++frame) { // 10 s at 60 frames a second
        world.Step(1.0f / 60.0f);
        top = std::max(top, car->speed);
        if (frame % 60 == 0)
            std::printf("t = %2d s  speed %6.1f km/h  gear %d\n", frame / 60, car->speed,
                        car->currentGear + 1);
    }
    std::printf("minimal-game: top speed %.1f km/h after 10 s\n", top);
    return top > 50.0f ? 0 : 1;
}
