// The rear-view mirror camera: the mirrored projection, its depth, following the vehicle's
// control, and the culling inversion around its own draw only.
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "orvik/camera/Orvik_Mirror.h"
#include "tests/orvik/vehicle/VehicleTestFixture.h"

namespace {

using namespace engine;

class MirrorTest : public VehicleTest {
protected:
    // Builds the object inactive and activates it last, so the camera is already attached when the
    // mirror first runs in an active object. A null parent leaves the mirror outside any vehicle,
    // and withCamera false gives the case where it has no camera to drive.
    Orvik_Mirror* MirrorUnder(SceneObject* parent, bool withCamera = true) {
        SceneObject* o = SceneObject::Create("Mirror");
        o->SetActive(false);
        if (parent) o->transform().SetParent(&parent->transform(), false);
        if (withCamera) o->AddComponent<Camera>();
        auto* m = o->AddComponent<Orvik_Mirror>();
        o->SetActive(true);
        return m;
    }
};

TEST_F(MirrorTest, ProjectionIsMirroredLeftToRight) {
    Orvik_Mirror* m = MirrorUnder(nullptr);
    Camera* plain = SceneObject::Create("Plain")->AddComponent<Camera>();
    const Matrix4x4 a = m->cam->projectionMatrix(), b = plain->projectionMatrix();
    for (int i = 0; i < 16; ++i) {
        // Indices 0 to 3 form the first column, so the sign flips there and the other twelve
        // values must match the plain camera's. Zeros in that column pass too, because -0 and 0
        // compare equal.
        const bool xColumn = i < 4; // column-major: the first column scales x
        EXPECT_FLOAT_EQ(a.m[i], xColumn ? -b.m[i] : b.m[i]) << i;
    }
}

TEST_F(MirrorTest, WithoutACameraItSwitchesItselfOff) {
    Orvik_Mirror* m = MirrorUnder(nullptr, false);
    EXPECT_FALSE(m->enabled());
    world.Step(0.02f);
    EXPECT_FALSE(Renderer::invertCulling());
}

TEST_F(MirrorTest, DrawsAfterTheMainViewAndOnlyWhileItsVehicleIsControllable) {
    Orvik_CarControllerV4* car = MakeVehicle();
    Orvik_Mirror* inCar = MirrorUnder(&car->sceneObject());
    Orvik_Mirror* loose = MirrorUnder(nullptr);
    // Switched off by hand so that the later check can tell a mirror that leaves its camera alone
    // from one that turns it on.
    loose->cam->setEnabled(false);
    world.Step(0.02f);
    EXPECT_EQ(inCar->cam->depth, 1.0f);
    EXPECT_TRUE(inCar->cam->enabled());
    car->canControl = false;
    world.Step(0.02f);
    EXPECT_FALSE(inCar->cam->enabled());
    EXPECT_FALSE(loose->cam->enabled()) << "outside a vehicle the camera is left as it is";
    car->canControl = true;
    world.Step(0.02f);
    EXPECT_TRUE(inCar->cam->enabled());
}

TEST_F(MirrorTest, CullingIsInvertedOnlyWhileEachMirrorDraws) {
    Renderer renderer(world); // null backend: records each camera's frame
    SceneObject* mainObj = SceneObject::Create("Main");
    auto* main = mainObj->AddComponent<Camera>();
    Orvik_Mirror* a = MirrorUnder(nullptr);
    Orvik_Mirror* b = MirrorUnder(nullptr);
    std::vector<std::pair<const Camera*, bool>> seen;
    // Each handler reads the global culling flag at the moment its camera is about to draw.
    // Reading it after the step would only show the restored value.
    for (Camera* c : {main, a->cam.get(), b->cam.get()})
        c->onPreRender.Connect([&seen](Camera& cam) { seen.push_back({&cam, Renderer::invertCulling()}); });
    world.Step(0.02f);
    world.Step(0.02f);
    ASSERT_FALSE(seen.empty());
    for (auto [cam, inverted] : seen) EXPECT_EQ(inverted, cam != main);
    EXPECT_FALSE(Renderer::invertCulling());
    // Drawn in depth order: the main view, then the two mirrors (depth 1).
    const auto& frames = static_cast<NullBackend&>(renderer.backend()).frames;
    // Two steps have run, yet three entries are expected, so the list covers one step's cameras
    // and not both.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FALSE(frames[0].invertCulling);
    EXPECT_TRUE(frames[1].invertCulling);
    EXPECT_TRUE(frames[2].invertCulling);
}

} // namespace
