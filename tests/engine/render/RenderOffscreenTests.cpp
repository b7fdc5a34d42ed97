// Renders small scenes through the real GL backend (offscreen driver) and checks the picture.
#include "engine/core/Core.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace engine;

namespace {

// Channels run from 0 to 1, scaled from the bytes read back. The luminance weights add up to 1, so
// a grey pixel's luminance equals its channel value.
struct Pixel {
    float r, g, b;
    float luminance() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
};

class OffscreenRender : public ::testing::Test {
protected:
    static constexpr int W = 200, H = 150;
    void SetUp() override {
        WindowOptions o;
        o.width = W, o.height = H, o.hidden = true, o.offscreen = true, o.vsync = false;
        // Skipping returns from SetUp with `renderer` still null and the test body is not run.
        // TearDown runs even so, which is why it touches only the static quality.
        if (!window.Open(o)) GTEST_SKIP() << "no offscreen GL here: " << window.lastError();
        renderer = std::make_unique<Renderer>(world, &window);
        ASSERT_TRUE(renderer->isGL());
        // The picture is read after the step has drawn it, and GL leaves the back buffer undefined
        // once it has been swapped.
        renderer->presentEachFrame = false;
        // Quality is static and outlives the fixture; the shadow test lowers it to 1, so it is set
        // here and put back in TearDown.
        Renderer::SetQuality(3);
        world.BeginPlay();
        RenderSettings::current().fog = false;
    }
    void TearDown() override { Renderer::SetQuality(3); }

    SceneObject* add(std::shared_ptr<Mesh> mesh, Color color, Vector3 pos,
                     ShaderKind kind = ShaderKind::Lit) {
        SceneObject* o = SceneObject::Create("Thing");
        o->transform().setPosition(pos);
        o->AddComponent<MeshFilter>()->setSharedMesh(std::move(mesh));
        auto m = std::make_shared<Material>(kind);
        m->color = color;
        m->smoothness = 0;
        o->AddComponent<MeshRenderer>()->setSharedMaterial(m);
        return o;
    }
    // The position has to be set before LookAt, which works out the rotation from where the object
    // stands.
    Camera* camera(Vector3 pos, Vector3 lookAt) {
        SceneObject* o = SceneObject::Create("Camera");
        o->setTag("MainCamera");
        o->transform().setPosition(pos);
        o->transform().LookAt(lookAt);
        auto* c = o->AddComponent<Camera>();
        c->fieldOfView = 60;
        return c;
    }
    Light* sun(Vector3 euler, bool shadows) {
        SceneObject* o = SceneObject::Create("Sun");
        o->transform().setRotation(Quaternion::Euler(euler));
        auto* l = o->AddComponent<Light>();
        l->type = LightType::Directional;
        l->intensity = 1.0f;
        l->shadows = shadows ? LightShadows::Soft : LightShadows::None;
        l->shadowStrength = 1.0f;
        return l;
    }
    // Steps the world by one frame, then copies the picture into `pixels`, `pw` and `ph`; at() and
    // pixel() mean nothing before the first call. A test that renders twice overwrites its own
    // PNG, since the name comes from the test alone.
    void render() {
        world.Step(1.0f / 60.0f);
        pixels = window.ReadPixels(pw, ph);
        if (const char* dir = std::getenv("ORVIK_TEST_SHOTS"))
            WritePng(std::string(dir) + "/" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png",
                     pw, ph, pixels.data());
    }
    /// The pixel the camera shows at a world point (x, y from the bottom left).
    Pixel at(Camera* cam, Vector3 world) {
        Vector3 s = cam->WorldToScreenPoint(world);
        return pixel(int(s.x), int(s.y));
    }
    Pixel pixel(int x, int yFromBottom) {
        x = std::clamp(x, 0, pw - 1);
        // Rows are stored top first while y counts from the bottom, so with ph = 150, y = 148
        // becomes row 1. Clamping keeps points outside the picture from reading beyond the buffer.
        int row = std::clamp(ph - 1 - yFromBottom, 0, ph - 1);
        const uint8_t* p = pixels.data() + (size_t(row) * pw + x) * 4;
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
    }

    // The renderer refers to the world and the window, so they are declared first: members are
    // destroyed in reverse order and the renderer goes before both.
    World world;
    Window window;
    std::unique_ptr<Renderer> renderer;
    std::vector<uint8_t> pixels;
    int pw = 0, ph = 0;
};

TEST_F(OffscreenRender, ObjectAppearsWhereTheCameraProjectsItAndGroundShowsItsMaterial) {
    sun({50, 30, 0}, false);
    add(Primitives::Plane(20, 40), Color{0.1f, 0.7f, 0.1f, 1}, {-5, 0, 10}); // grass, left
    add(Primitives::Plane(10, 40), Color{0.8f, 0.7f, 0.4f, 1}, {10, 0, 10}); // sand, right
    SceneObject* car = add(Primitives::Box({1, 1, 1}, 2), Color{0.1f, 0.2f, 0.9f, 1}, {1.5f, 0.5f, 6});
    Camera* cam = camera({0, 4, -4}, {0, 0, 6});
    render();
    ASSERT_EQ(pw, W);
    ASSERT_EQ(ph, H);

    Pixel c = at(cam, car->transform().position());
    // Channels are compared with each other because lighting changes the absolute values.
    EXPECT_GT(c.b, c.r + 0.2f) << "car centre should be blue";
    EXPECT_GT(c.b, c.g + 0.1f);
    // The pixel the camera maps well away from the car is not blue.
    Pixel grass = at(cam, {-4, 0, 8});
    EXPECT_GT(grass.g, grass.r + 0.2f) << "grass should read green";
    EXPECT_GT(grass.g, grass.b + 0.2f);
    Pixel sand = at(cam, {7.5f, 0, 10});
    EXPECT_GT(sand.r, sand.b + 0.15f) << "sand should read warm";
    EXPECT_GT(sand.g, sand.b + 0.1f);
    // Sky above the horizon, by the sky gradient: bluish.
    Pixel sky = pixel(W / 2, H - 2);
    EXPECT_GT(sky.b, sky.r);
}

TEST_F(OffscreenRender, ShadowUnderTheSunIsDarkerThanLitGroundBeside) {
    Light* l = sun({55, 0, 0}, true);
    add(Primitives::Plane(60, 60, 4, 4), Color{0.8f, 0.8f, 0.8f, 1}, {0, 0, 5});
    SceneObject* box = add(Primitives::Box({2, 2, 2}), Color{0.9f, 0.2f, 0.2f, 1}, {0, 2.5f, 3});
    Camera* cam = camera({-7, 9, -6}, {0, 0, 5});
    render();
    // Where the sun ray through the box centre meets the ground.
    Vector3 d = l->transform().forward();
    Vector3 centre = box->transform().position();
    // Follows the ray down to y = 0. A sun pitched 55 degrees down gives d of about (0, -0.82,
    // 0.57), so the factor is about 3.05 and the shadow lands near (0, 0, 4.75).
    Vector3 shadow = centre + d * (-centre.y / d.y);
    Pixel dark = at(cam, shadow);
    // The sun has no sideways tilt, so the shadow of the 2-wide box stays near x = -1 to 1 and a
    // point 5 units along is clear of it.
    Pixel lit = at(cam, shadow + Vector3{5, 0, 0});
    EXPECT_LT(dark.luminance(), lit.luminance() * 0.75f)
        << "shadow " << dark.luminance() << " vs lit " << lit.luminance();

    // At quality 1 shadows are off: the same spot is as bright as its neighbour.
    Renderer::SetQuality(1);
    render();
    Pixel noShadow = at(cam, shadow);
    Pixel neighbour = at(cam, shadow + Vector3{5, 0, 0});
    EXPECT_NEAR(noShadow.luminance(), neighbour.luminance(), 0.06f);
}

TEST_F(OffscreenRender, CameraDrawsIntoItsTargetTexture) {
    add(Primitives::Box({1, 1, 1}), Color{1, 1, 0, 1}, {0, 0, 5}, ShaderKind::Unlit);
    Camera* mirror = camera({0, 0, 0}, {0, 0, 5});
    // The helper tags each camera as the main one; this one should only fill its texture.
    mirror->sceneObject().setTag("Untagged");
    mirror->clearFlags = CameraClearFlags::SolidColor;
    mirror->backgroundColor = Color{1, 0, 0, 1};
    mirror->targetTexture = std::make_shared<RenderTexture>(32, 32);
    mirror->targetTexture->readBack = true;
    render();
    const Texture& t = *mirror->targetTexture;
    // The box's near face is 4.5 away, where half the 60 degree view is about 2.6 units high. Its
    // half-size of 0.5 covers about 3 of the 16 pixels from the middle, so (16, 16) hits the box
    // and (1, 1) the background.
    Color centre = t.GetPixel(16, 16), corner = t.GetPixel(1, 1);
    EXPECT_NEAR(centre.r, 1, 0.02f);
    EXPECT_NEAR(centre.g, 1, 0.02f);
    EXPECT_NEAR(corner.r, 1, 0.02f);
    // Yellow box and red background differ only in green, so this channel tells them apart.
    EXPECT_NEAR(corner.g, 0, 0.02f);
}

} // namespace
