// The demo's rear-view mirror rendered offscreen: what is behind the car on its left shows on the
// left of the mirror picture (as in a real mirror; a plain camera looking back shows it on the
// right), single-sided faces that face the mirror stay visible, and nothing is drawn into the
// mirror while the car cannot be controlled.
#include "apps/orvik-demo/DemoScreen.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "engine/render/Renderer.h"
#include "orvik/camera/Orvik_Mirror.h"
#include "tests/orvik/vehicle/VehicleTestFixture.h"

namespace {

using namespace engine;

class MirrorPicture : public VehicleTest {
protected:
    void SetUp() override {
        WindowOptions o;
        o.width = 160, o.height = 90, o.hidden = true, o.offscreen = true, o.vsync = false;
        if (!window.Open(o)) GTEST_SKIP() << "no offscreen GL here: " << window.lastError();
        renderer = std::make_unique<Renderer>(world, &window);
        renderer->presentEachFrame = false;
        car = MakeVehicle();
        car->setEnabled(false);
        orvik_demo::AddMirror(car->sceneObject());
        mirror = car->GetComponentInChildren<Orvik_Mirror>();
        ASSERT_NE(mirror, nullptr);
        mirror->cam->targetTexture->readBack = true;
        mirror->cam->clearFlags = CameraClearFlags::SolidColor;
        mirror->cam->backgroundColor = {0, 0, 0, 1};
        SceneObject* sun = SceneObject::Create("Sun");
        sun->transform().setRotation(Quaternion::Euler({50, 30, 0}));
        auto* light = sun->AddComponent<Light>();
        light->type = LightType::Directional;
    }
    SceneObject* Thing(std::shared_ptr<Mesh> mesh, Color color, Vector3 at, Vector3 euler = {}) {
        SceneObject* o = SceneObject::Create("Thing");
        o->transform().setPosition(at);
        o->transform().setRotation(Quaternion::Euler(euler));
        o->AddComponent<MeshFilter>()->setSharedMesh(std::move(mesh));
        auto m = std::make_shared<Material>(ShaderKind::Unlit);
        m->color = color;
        o->AddComponent<MeshRenderer>()->setSharedMaterial(m);
        return o;
    }
    /// Mean x (0..1 across the picture) of the pixels of one pure colour channel, -1 when none.
    static float MeanX(const RenderTexture& t, int channel, int* count = nullptr) {
        double sum = 0;
        int n = 0;
        const auto& px = const_cast<RenderTexture&>(t).readBackPixels();
        for (int y = 0; y < t.height(); ++y)
            for (int x = 0; x < t.width(); ++x) {
                const uint8_t* p = &px[(size_t(y) * t.width() + x) * 4];
                bool match = p[channel] > 150;
                for (int c = 0; c < 3; ++c)
                    if (c != channel && p[c] > 60) match = false;
                if (match) sum += (x + 0.5) / t.width(), ++n;
            }
        if (count) *count = n;
        return n ? float(sum / n) : -1.0f;
    }

    Window window;
    std::unique_ptr<Renderer> renderer;
    Orvik_CarControllerV4* car = nullptr;
    Orvik_Mirror* mirror = nullptr;
};

TEST_F(MirrorPicture, WhatIsBehindOnTheLeftShowsOnTheLeftOfTheMirror) {
    // The car faces +z; its left is -x. A green block behind on the left, a red one behind on the
    // right; a blue single-sided square straight behind facing the car.
    Thing(Primitives::Box({1.5f, 1.5f, 1.5f}), {0, 1, 0, 1}, {-4, 1.2f, -16});
    Thing(Primitives::Box({1.5f, 1.5f, 1.5f}), {1, 0, 0, 1}, {4, 1.2f, -16});
    Thing(Primitives::Plane(1.2f, 1.2f), {0, 0, 1, 1}, {0, 1.0f, -12}, {90, 0, 0});
    // A plain camera at the mirror's place and turn, for comparison.
    SceneObject* plainObj = SceneObject::Create("Plain");
    plainObj->transform().setPosition(mirror->transform().position());
    plainObj->transform().setRotation(mirror->transform().rotation());
    auto* plain = plainObj->AddComponent<Camera>();
    plain->fieldOfView = mirror->cam->fieldOfView;
    plain->clearFlags = CameraClearFlags::SolidColor;
    plain->backgroundColor = {0, 0, 0, 1};
    plain->targetTexture = std::make_shared<RenderTexture>(mirror->cam->targetTexture->width(),
                                                           mirror->cam->targetTexture->height());
    plain->targetTexture->readBack = true;

    world.Step(1.0f / 60.0f);
    world.Step(1.0f / 60.0f);
    const RenderTexture& m = *mirror->cam->targetTexture;
    const RenderTexture& p = *plain->targetTexture;
    int green = 0, red = 0, blueMirror = 0, bluePlain = 0;
    const float gm = MeanX(m, 1, &green), rm = MeanX(m, 0, &red);
    ASSERT_GT(green, 20);
    ASSERT_GT(red, 20);
    EXPECT_LT(gm, 0.45f) << "the car's left is on the mirror's left";
    EXPECT_GT(rm, 0.55f);
    EXPECT_GT(MeanX(p, 1), 0.55f) << "a plain camera looking back shows it on the right";
    EXPECT_LT(MeanX(p, 0), 0.45f);
    MeanX(m, 2, &blueMirror);
    MeanX(p, 2, &bluePlain);
    ASSERT_GT(bluePlain, 20) << "the square faces the car";
    EXPECT_GT(blueMirror, bluePlain * 8 / 10) << "front faces stay front faces in the mirror";
    EXPECT_FALSE(Renderer::invertCulling()) << "the inversion ends with the mirror's own draw";
    EXPECT_EQ(mirror->cam->depth, 1.0f) << "drawn after the main view";
}

TEST_F(MirrorPicture, NothingIsDrawnIntoTheMirrorWhileTheCarIsNotControllable) {
    Thing(Primitives::Box({1.5f, 1.5f, 1.5f}), {0, 1, 0, 1}, {0, 1.2f, -14});
    world.Step(1.0f / 60.0f);
    int green = 0;
    MeanX(*mirror->cam->targetTexture, 1, &green);
    ASSERT_GT(green, 20);

    car->canControl = false;
    auto& px = mirror->cam->targetTexture->readBackPixels();
    std::fill(px.begin(), px.end(), uint8_t(7)); // a mark a draw would overwrite
    world.Step(1.0f / 60.0f);
    world.Step(1.0f / 60.0f);
    EXPECT_FALSE(mirror->cam->enabled());
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint8_t v) { return v == 7; }));
    EXPECT_EQ(renderer->stats().cameras, 0);

    car->canControl = true; // driven again: the mirror draws from the next frame on
    world.Step(1.0f / 60.0f);
    world.Step(1.0f / 60.0f);
    EXPECT_TRUE(mirror->cam->enabled());
    MeanX(*mirror->cam->targetTexture, 1, &green);
    EXPECT_GT(green, 20);
}

} // namespace
