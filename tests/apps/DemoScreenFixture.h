#pragma once
// The demo's driver's screen in a 1280 × 720 offscreen window: the dashboard canvas of the demo's
// content around a test vehicle registered as the player's. A camera clears to grey so panels
// show against it. Pictures are read back from the frame; touches go through the window's event
// pump as SDL finger events.
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/input/InputSystem.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/input/Orvik_InputManager.h"
#include "orvik/input/Orvik_PlayerInputs.h"
#include "orvik/ui/Orvik_UI_DashboardDisplay.h"
#include "orvik/ui/Orvik_UiTypes.h"
#include "tests/orvik/vehicle/VehicleTestFixture.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

class DemoScreenTest : public VehicleTest {
protected:
    static constexpr int W = 1280, H = 720;

    /// `draw`: with the renderer (pictures); without it only the widgets' logic and events run.
    void Open(bool draw) {
        engine::WindowOptions o;
        o.width = W, o.height = H, o.hidden = true, o.offscreen = true, o.vsync = false;
        if (!window.Open(o)) GTEST_SKIP() << "no offscreen GL here: " << window.lastError();
        window.setWorld(&world);
        world.AddSubsystem(&window);
        if (draw) {
            renderer = std::make_unique<engine::Renderer>(world, &window);
            renderer->presentEachFrame = false;
        }
        ui = std::make_unique<engine::UiSystem>(world, &window, renderer.get());
        world.AddSubsystem(&input);
        orvik_sim::RegisterEverything();
        Orvik_RegisterUiTypes();
        Orvik_RegisterInputTypes();

        engine::SceneObject* camObj = engine::SceneObject::Create("Camera");
        auto* cam = camObj->AddComponent<engine::Camera>();
        cam->clearFlags = engine::CameraClearFlags::SolidColor;
        cam->backgroundColor = {0.5f, 0.5f, 0.5f, 1};

        car = MakeVehicle();
        car->useNOS = true;
        Orvik_SceneManager::Instance()->RegisterPlayer(car);
        canvasObject = Build("Orvik Assets/Orvik_Canvas");
        dashboard = canvasObject->GetComponent<Orvik_UI_DashboardDisplay>();
        canvas = canvasObject->GetComponent<engine::Canvas>();
        Orvik_SceneManager::Instance()->activePlayerCanvas = dashboard;
    }

    engine::SceneObject* Build(const char* path) {
        auto t = engine::Resources::TryLoad<engine::Template>(path);
        EXPECT_TRUE(t.value) << t.message();
        return t.value ? engine::Instantiate(*t.value) : nullptr;
    }

    engine::SceneObject* Widget(const char* name) const { return canvas->FindWidget(name); }
    engine::Rect ScreenRect(const char* name) const {
        ui->UpdateLayout();
        return Widget(name)->GetComponent<engine::RectTransform>()->screenRect();
    }
    engine::Vector2 Centre(const char* name) const { return ScreenRect(name).center(); }

    void Frame(float dt = 1.0f / 60.0f) {
        world.Step(dt);
        if (renderer) pixels = window.ReadPixels(pw, ph);
    }

    /// The frame's colour at screen pixel x, y (origin bottom left), 0..1.
    engine::Color Pixel(float x, float y) const {
        const int px = std::clamp(int(x), 0, pw - 1), py = std::clamp(ph - 1 - int(y), 0, ph - 1);
        const uint8_t* p = &pixels[(size_t(py) * pw + px) * 4];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
    }

    /// One touch through the window's event pump: x, y in screen pixels (origin bottom left).
    void Finger(uint32_t type, int64_t id, engine::Vector2 at) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.timestamp = SDL_GetTicks();
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = at.x / W;
        e.tfinger.y = 1.0f - at.y / H;
        e.tfinger.pressure = type == SDL_FINGERUP ? 0.0f : 1.0f;
        SDL_PushEvent(&e);
    }

    engine::Window window;
    std::unique_ptr<engine::Renderer> renderer;
    std::unique_ptr<engine::UiSystem> ui;
    engine::InputSystem input;
    Orvik_CarControllerV4* car = nullptr;
    engine::SceneObject* canvasObject = nullptr;
    engine::Canvas* canvas = nullptr;
    Orvik_UI_DashboardDisplay* dashboard = nullptr;
    std::vector<uint8_t> pixels;
    int pw = 0, ph = 0;
};
