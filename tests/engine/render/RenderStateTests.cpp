// The renderer's bookkeeping through the null backend: camera order and hooks, the main camera,
// culling, shared vs instance meshes and materials, particles, trails, flares, quality.
#include "engine/core/Core.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/LensFlare.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Primitives.h"
#include "engine/render/Renderer.h"
#include "engine/render/TrailRenderer.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace engine;

namespace {

// Fixture for tests that need no GL: the world is stepped and the draw lists left in the backend
// are inspected. Quality is static, so SetUp resets it in case an earlier test changed it.
class NullRender : public ::testing::Test {
protected:
    void SetUp() override {
        world.BeginPlay();
        Renderer::SetQuality(3);
    }
    // The cast is unchecked. It holds because `renderer` is built from the world alone, without a
    // window, which gives it the null backend.
    NullBackend& backend() { return static_cast<NullBackend&>(renderer.backend()); }
    // Leaves the object untagged, so Camera::main() finds nothing until a test sets the tag
    // itself.
    Camera* camera(const std::string& name, float depth, Vector3 pos = {0, 1, -10}) {
        SceneObject* o = SceneObject::Create(name);
        o->transform().setPosition(pos);
        auto* c = o->AddComponent<Camera>();
        c->depth = depth;
        return c;
    }
    MeshRenderer* box(Vector3 pos) {
        SceneObject* o = SceneObject::Create("Box");
        o->transform().setPosition(pos);
        o->AddComponent<MeshFilter>()->setSharedMesh(Primitives::Box());
        auto* r = o->AddComponent<MeshRenderer>();
        r->setSharedMaterial(std::make_shared<Material>());
        return r;
    }
    World world;
    // Declared after the world it refers to, so it is destroyed before it.
    Renderer renderer{world};
};

// The cameras are created in an order that differs from the expected one, so creation order cannot
// pass for depth order. "mirror" has the greatest depth, 10, yet must come first because it draws
// into a texture.
TEST_F(NullRender, CamerasRenderInDepthOrderWithHooksAndTargetsFirst) {
    std::vector<std::string> calls;
    Camera* late = camera("late", 5);
    Camera* early = camera("early", -1);
    Camera* mirror = camera("mirror", 10);
    mirror->targetTexture = std::make_shared<RenderTexture>(64, 64);
    Camera* off = camera("off", 0);
    off->setEnabled(false);
    for (Camera* c : {late, early, mirror, off}) {
        // The name is captured by value because `n` ends with each round of the loop, while the
        // hooks run later, during the step.
        std::string n = c->sceneObject().name();
        c->onPreCull.Connect([&calls, n](Camera&) { calls.push_back(n + ":cull"); });
        c->onPreRender.Connect([&calls, n](Camera&) { calls.push_back(n + ":pre"); });
        c->onPostRender.Connect([&calls, n](Camera&) { calls.push_back(n + ":post"); });
    }
    int ui = 0;
    // The UI hook must run once per step, after the last camera, not once per camera.
    renderer.drawUI.Connect([&] {
        ++ui;
        calls.push_back("ui");
    });
    world.Step(0.02f);
    const std::vector<std::string> expected = {"mirror:cull", "mirror:pre", "mirror:post", "early:cull",
                                               "early:pre",   "early:post", "late:cull",   "late:pre",
                                               "late:post",   "ui"};
    EXPECT_EQ(calls, expected);
    // Three frames for four cameras: the disabled one gets neither hooks nor a frame. This is an
    // ASSERT because the next line indexes the list.
    ASSERT_EQ(backend().frames.size(), 3u);
    EXPECT_EQ(backend().frames[0].target, mirror->targetTexture.get());
    EXPECT_EQ(renderer.stats().cameras, 3);
}

TEST_F(NullRender, MainCameraIsTheFirstEnabledTaggedOne) {
    Camera* a = camera("a", 0);
    Camera* b = camera("b", 0);
    EXPECT_EQ(Camera::main(), nullptr);
    // Tagged in the reverse of creation order, so getting `a` below shows that the order of
    // tagging does not decide.
    b->sceneObject().setTag("MainCamera");
    a->sceneObject().setTag("MainCamera");
    EXPECT_EQ(Camera::main(), a);
    a->setEnabled(false);
    EXPECT_EQ(Camera::main(), b);
    // The camera component stays enabled here; an inactive object alone must be enough to rule it
    // out.
    b->sceneObject().SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(NullRender, CullsByFrustumAndLayer) {
    camera("cam", 0, {0, 0, 0});
    MeshRenderer* ahead = box({0, 0, 10});
    MeshRenderer* behind = box({0, 0, -10});
    // Stands well inside the view, so only the layer mask can keep it from being drawn.
    MeshRenderer* hidden = box({1, 0, 10});
    hidden->sceneObject().setLayer(5);
    // Clears bit 5 alone, so layer 5 is hidden and the other layers still show. The test has one
    // camera, hence index 0.
    Camera::allCameras()[0]->cullingMask = LayerMask(~(1u << 5));
    world.Step(0.02f);
    ASSERT_EQ(backend().frames.size(), 1u);
    const auto& opaque = backend().frames[0].opaque;
    ASSERT_EQ(opaque.size(), 1u);
    EXPECT_EQ(opaque[0].mesh, ahead->GetComponent<MeshFilter>()->sharedMesh().get());
    EXPECT_EQ(renderer.stats().culled, 1); // the one behind; the layer-masked one is not considered
    (void)behind;
}

TEST_F(NullRender, ProjectsTheViewCentreToTheScreenCentre) {
    // There is no window to take a size from, so it is set by hand; the centre is then (320, 240).
    renderer.SetScreenSize(640, 480);
    Camera* cam = camera("cam", 0, {3, 2, 1});
    cam->transform().LookAt(Vector3{3, 2, 11});
    Vector3 s = cam->WorldToScreenPoint({3, 2, 11});
    EXPECT_NEAR(s.x, 320, 0.01f);
    EXPECT_NEAR(s.y, 240, 0.01f);
    // The z of a screen point is the distance along the view axis: from z = 1 to z = 11 makes 10.
    // ScreenToWorldPoint needs that depth to find its way back.
    EXPECT_NEAR(s.z, 10, 1e-3f);
    // A point to the right of the view axis lands right of the centre (left-handed: +x right).
    EXPECT_GT(cam->WorldToScreenPoint({4, 2, 11}).x, 320);
    EXPECT_GT(cam->WorldToScreenPoint({3, 3, 11}).y, 240);
    // The point is off the axis in both x and y and at a depth of 8, so a wrong sign or scale in
    // either direction would show.
    Vector3 back = cam->ScreenToWorldPoint(cam->WorldToScreenPoint({4.5f, 1.0f, 9.0f}));
    EXPECT_NEAR(back.x, 4.5f, 1e-3f);
    EXPECT_NEAR(back.y, 1.0f, 1e-3f);
    EXPECT_NEAR(back.z, 9.0f, 1e-3f);
}

// Sharing is set up between two objects, then one asks for its own copies through mesh() and
// material(). Edits to those must not reach the mesh and material the other still uses.
TEST_F(NullRender, InstanceMeshAndMaterialsLeaveTheSharedOnesAlone) {
    MeshRenderer* a = box({0, 0, 5});
    SceneObject* other = SceneObject::Create("Other");
    auto sharedMesh = a->GetComponent<MeshFilter>()->sharedMesh();
    auto sharedMat = a->sharedMaterial();
    other->AddComponent<MeshFilter>()->setSharedMesh(sharedMesh);
    other->AddComponent<MeshRenderer>()->setSharedMaterial(sharedMat);

    Mesh* own = a->GetComponent<MeshFilter>()->mesh();
    EXPECT_NE(own, sharedMesh.get());
    // The first mesh() call makes the copy and later ones return it. A new copy on each call would
    // lose edits made through an earlier pointer.
    EXPECT_EQ(a->GetComponent<MeshFilter>()->mesh(), own) << "cloned once";
    own->mutableVertices()[0] = Vector3{9, 9, 9};
    own->MarkChanged();
    EXPECT_NE(sharedMesh->vertices()[0], (Vector3{9, 9, 9}));

    a->material()->SetColor("_Color", Color{1, 0, 0, 1});
    EXPECT_EQ(sharedMat->color, (Color{1, 1, 1, 1}));
    EXPECT_EQ(a->material()->GetColor("_Color"), (Color{1, 0, 0, 1}));
    // material() and materials() must hand out the same instance, or a change made through one
    // would not show in the other.
    EXPECT_EQ(a->material(), a->materials()[0].get());
}

TEST(Material, NamedPropertiesAndKeywords) {
    Material m;
    EXPECT_TRUE(m.HasProperty("_Color"));
    EXPECT_TRUE(m.HasProperty("_EmissionColor"));
    EXPECT_FALSE(m.HasProperty("_RimColor"));
    // Setting an unknown name adds the property to this material, whereas the two names checked
    // first exist from the start.
    m.SetColor("_RimColor", Color{0, 1, 0, 1});
    EXPECT_TRUE(m.HasProperty("_RimColor"));
    EXPECT_EQ(m.GetColor("_RimColor"), (Color{0, 1, 0, 1}));
    // A red of 2 is kept as given: emission is not clamped to 1. The named property and the
    // `emissionColor` field are the same value.
    m.SetColor("_EmissionColor", Color{2, 1, 0, 1});
    EXPECT_EQ(m.emissionColor, (Color{2, 1, 0, 1}));
    m.SetColor("_Color", Color{NAN, 0, 0, 1}); // refused
    // One bad channel rejects the whole colour, so the old white stays, not a mix of old and new
    // channels.
    EXPECT_EQ(m.color, (Color{1, 1, 1, 1}));
    m.SetFloat("_Smoothness", INFINITY); // refused
    EXPECT_FLOAT_EQ(m.GetFloat("_Smoothness"), 0.3f);
    EXPECT_FALSE(m.IsKeywordEnabled("_EMISSION"));
    m.EnableKeyword("_EMISSION");
    m.EnableKeyword("_EMISSION");
    EXPECT_TRUE(m.IsKeywordEnabled("_EMISSION"));
    // Enabling twice stores the keyword once, so a single DisableKeyword is enough to remove it.
    EXPECT_EQ(m.keywords.size(), 1u);
    // Cloned before the keyword is disabled, to show that the copy has a keyword list and
    // properties of its own.
    auto copy = m.Clone();
    m.DisableKeyword("_EMISSION");
    EXPECT_TRUE(copy->IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(copy->GetColor("_RimColor"), (Color{0, 1, 0, 1}));
    // Takes in log output while the missing name is looked up. The lookup itself answers opaque
    // black.
    LogCapture quiet;
    EXPECT_EQ(m.GetColor("_Missing"), (Color{0, 0, 0, 1}));
}

TEST_F(NullRender, ParticlesEmitByRateBurstAndStop) {
    SceneObject* o = SceneObject::Create("Sparks");
    auto* ps = o->AddComponent<ParticleSystem>();
    // Starts from a stopped, emptied system, so that the count below comes only from the settings
    // made here.
    ps->Stop(true);
    ps->rateOverTime = 100;
    ps->startLifetime = 1.0f;
    ps->Play();
    for (int i = 0; i < 25; ++i) ps->Simulate(0.02f); // 0.5 s
    // 25 steps of 0.02 s at 100 per second give 50; one either way allows for rounding in the
    // summed time. None has reached its lifetime of 1 s yet.
    EXPECT_NEAR(ps->particleCount(), 50, 1);
    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    // Emit works on a stopped system too: 50 still alive plus 30 make 80.
    ps->Emit(30);
    EXPECT_NEAR(ps->particleCount(), 80, 1);
    for (int i = 0; i < 60; ++i) ps->Simulate(0.02f); // every particle outlives its second
    EXPECT_EQ(ps->particleCount(), 0);

    ps->Play();
    // The system is playing, so the zero below comes from the emission switch and not from Stop.
    ps->emissionEnabled = false;
    ps->Simulate(0.5f);
    EXPECT_EQ(ps->particleCount(), 0);
    ps->maxParticles = 10;
    // The limit cuts the burst short: of 50 asked for, 10 are made.
    ps->Emit(50);
    EXPECT_EQ(ps->particleCount(), 10);
    ps->Simulate(NAN); // ignored
    EXPECT_EQ(ps->particleCount(), 10);
}

TEST_F(NullRender, TrailKeepsPointsForItsTime) {
    SceneObject* o = SceneObject::Create("Trail");
    auto* tr = o->AddComponent<TrailRenderer>();
    tr->time = 0.5f;
    tr->minVertexDistance = 0.01f;
    // Each step moves the object by 1, far beyond minVertexDistance, so each adds a point; 0.5 s
    // of 0.02 s steps holds 25, plus one on the boundary.
    for (int i = 0; i < 50; ++i) {
        o->transform().setPosition({0, 0, float(i)});
        world.Step(0.02f);
    }
    // 0.5 s at 50 points per second, give or take the boundary point.
    EXPECT_NEAR(tr->positionCount(), 26, 1);
    tr->emitting = false;
    // 30 steps make 0.6 s, longer than the trail's 0.5 s, so the old points run out once no new
    // ones are added.
    for (int i = 0; i < 30; ++i) world.Step(0.02f);
    EXPECT_EQ(tr->positionCount(), 0);
}

TEST_F(NullRender, LensFlareWithNegativeBrightnessDrawsNothing) {
    camera("cam", 0, {0, 0, 0});
    SceneObject* o = SceneObject::Create("Flare");
    o->transform().setPosition({0, 0, 20});
    auto* flare = o->AddComponent<LensFlare>();
    // With a step of 0.02 s this allows a change of 2 per step, enough to fade fully in or out
    // within one step.
    flare->fadeSpeed = 100;
    const struct {
        float brightness;
        bool drawn;
    } cases[] = {{1.0f, true}, {-1.0f, false}, {0.0f, false}};
    // The visible case comes first, so the later ones also show that a flare already on screen
    // goes away.
    for (const auto& c : cases) {
        flare->brightness = c.brightness;
        world.Step(0.02f);
        // The list holds one frame after each step, not one more per round: a step replaces the
        // frames of the step before.
        ASSERT_EQ(backend().frames.size(), 1u);
        EXPECT_EQ(!backend().frames[0].sprites.empty(), c.drawn) << "brightness " << c.brightness;
    }
}

TEST_F(NullRender, QualityLevelsSwitchTheSunShadowAndPixelLights) {
    camera("cam", 0, {0, 2, -5});
    box({0, 0, 5});
    SceneObject* s = SceneObject::Create("Sun");
    s->transform().setRotation(Quaternion::Euler(50, 0, 0));
    auto* sun = s->AddComponent<Light>();
    sun->type = LightType::Directional;
    sun->shadows = LightShadows::Hard;
    // Six lamps at x from -3 to 2 stand about 3.2 units or less from the box, well within their
    // range of 10, so all six compete for its light slots.
    for (int i = 0; i < 6; ++i) {
        SceneObject* p = SceneObject::Create("Lamp");
        p->transform().setPosition({float(i) - 3, 1, 5});
        p->AddComponent<Light>()->range = 10;
    }
    const struct {
        int level;
        bool shadows;
        int pixelLights;
    } cases[] = {{0, false, 1}, {1, false, 1}, {3, true, 4}, {5, true, 6}};
    for (const auto& c : cases) {
        Renderer::SetQuality(c.level);
        world.Step(0.02f);
        ASSERT_EQ(backend().frames.size(), 1u);
        const CameraFrame& f = backend().frames[0];
        EXPECT_EQ(f.shadows, c.shadows) << "level " << c.level;
        ASSERT_EQ(f.opaque.size(), 1u);
        int pixel = 0, vertex = 0;
        // An unused slot holds a negative index; the comparison adds 1 for each slot in use.
        for (int l : f.opaque[0].pixelLights) pixel += l >= 0;
        for (int l : f.opaque[0].vertexLights) vertex += l >= 0;
        EXPECT_EQ(pixel, c.pixelLights) << "level " << c.level;
        // Four per-vertex slots take what the pixel lights leave: level 1 leaves 5 and keeps 4,
        // level 3 leaves 2, level 5 none. The sun is counted in neither list.
        EXPECT_EQ(vertex, std::min(4, 6 - c.pixelLights)) << "the rest go per vertex";
    }
    // Levels above the highest are clamped to 5, not refused.
    Renderer::SetQuality(99);
    EXPECT_EQ(Renderer::quality(), 5);
}

// Checks for each shape that the arrays match in length, that the size is as asked for and that
// the winding agrees with the normals. A triangle wound the wrong way would vanish under back-face
// culling.
TEST(Primitives, EveryShapeIsWoundOutwardWithNormalsAndUVs) {
    const struct {
        const char* name;
        std::shared_ptr<Mesh> mesh;
        Vector3 size;
    } cases[] = {
        {"box", Primitives::Box({2, 1, 4}, 3), {2, 1, 4}},
        {"sphere", Primitives::Sphere(0.5f, 16, 8), {1, 1, 1}},
        {"cylinder", Primitives::Cylinder(0.5f, 2, 12), {1, 2, 1}},
        {"wheel", Primitives::Wheel(0.35f, 0.25f, 24), {0.25f, 0.7f, 0.7f}},
        {"plane", Primitives::Plane(10, 4, 5, 2), {10, 0, 4}},
        {"capsule", Primitives::Capsule(0.5f, 2, 12), {1, 2, 1}},
        {"car body", Primitives::CarBody(), {1, 1, 1}},
        {"car cabin", Primitives::CarCabin(false), {1, 1, 1}},
        {"car cabin frame", Primitives::CarCabin(true), {1.07f, 1.06f, 1.09f}},
    };
    for (const auto& c : cases) {
        const Mesh& m = *c.mesh;
        ASSERT_EQ(m.normals().size(), m.vertices().size()) << c.name;
        ASSERT_EQ(m.uv().size(), m.vertices().size()) << c.name;
        ASSERT_EQ(m.triangles().size() % 3, 0u) << c.name;
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(m.bounds().size()[a], c.size[a], 0.02f) << c.name << " axis " << a;
        int wrong = 0;
        const auto& t = m.triangles();
        for (size_t i = 0; i < t.size(); i += 3) {
            const Vector3 &p0 = m.vertices()[t[i]], &p1 = m.vertices()[t[i + 1]],
                          &p2 = m.vertices()[t[i + 2]];
            Vector3 face = Vector3::Cross(p1 - p0, p2 - p0);
            // The sum is not normalised: only the sign of the dot product matters, and length does
            // not change it.
            Vector3 n = m.normals()[t[i]] + m.normals()[t[i + 1]] + m.normals()[t[i + 2]];
            // A triangle of no area (where a shape's strip closes on itself) faces nowhere: the
            // sign of its rounding-sized cross product differs between compilers and CPUs.
            if (face.magnitude() < 1e-8f) continue;
            if (Vector3::Dot(face, n) < 0) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << c.name;
    }
    // Four divisions per edge give 5 x 5 = 25 vertices on each of the 6 faces, 150 in all.
    EXPECT_GE(Primitives::Box({1, 1, 1}, 4)->vertices().size(), 6u * 25u) << "subdivided so it can dent";
    EXPECT_GE(Primitives::CarBody()->vertices().size(), 300u) << "the body dents smoothly";
    ASSERT_EQ(Primitives::CarBody()->colors().size(), Primitives::CarBody()->vertices().size())
        << "the dark band is in the vertex colours";
    for (const auto& shell : {Primitives::CarBody(), Primitives::CarCabin(false)}) { // convex enough
        int inward = 0;
        // The vertex position serves as the direction outward from the origin. That works only for
        // a shape that surrounds the origin and has no deep hollows.
        for (size_t i = 0; i < shell->vertices().size(); ++i)
            if (Vector3::Dot(shell->normals()[i], shell->vertices()[i]) <= 0) ++inward;
        EXPECT_EQ(inward, 0) << "normals point away from the middle";
    }
    for (const char* name : {"CarBody", "CarCabin", "CarCabinFrame"})
        EXPECT_NE(Primitives::ByName(name), nullptr) << name;
    EXPECT_EQ(Primitives::ByName("Nope"), nullptr);
}

// Records the callbacks as words in the order they arrive, so one comparison covers both which
// came and when.
class Focus : public Behaviour {
public:
    std::vector<std::string> seen;
    void OnApplicationFocus(bool f) override { seen.push_back(f ? "focus" : "blur"); }
    void OnApplicationPause(bool p) override { seen.push_back(p ? "pause" : "resume"); }
};

TEST(WindowEvents, ListenersSeeEveryEventAndTheWindowRaisesFocusPauseAndQuit) {
    World world;
    world.BeginPlay();
    auto* f = SceneObject::Create("Watcher")->AddComponent<Focus>();
    Window window; // never opened: the null twin
    window.setWorld(&world);
    int seen = 0;
    window.AddEventListener([&](const SDL_Event&) { ++seen; });
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    // Each pair changes a state and then undoes it, in the same order as the four expected words.
    for (Uint8 kind : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_MINIMIZED,
                       SDL_WINDOWEVENT_RESTORED}) {
        e.window.event = kind;
        window.InjectEvent(e);
    }
    EXPECT_EQ(seen, 4);
    EXPECT_EQ(f->seen, (std::vector<std::string>{"blur", "focus", "pause", "resume"}));
    e.window.event = SDL_WINDOWEVENT_RESIZED;
    e.window.data1 = 800, e.window.data2 = 600;
    window.InjectEvent(e);
    EXPECT_EQ(window.width(), 800);
    // The whole call is refused, not just the bad width, so the 600 from the resize event stays.
    window.SetSize(-5, 100000); // refused
    EXPECT_EQ(window.height(), 600);
    window.SetCursorLock(CursorLockMode::Locked);
    EXPECT_EQ(window.cursorLock(), CursorLockMode::Locked);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    window.InjectEvent(quit);
    // Quitting is only a request noted on the world; the event itself does not end anything here.
    EXPECT_TRUE(world.quitRequested());
    // With no open window there is no picture to save, so the call reports failure.
    EXPECT_FALSE(window.Screenshot("/tmp/never.png"));
}

} // namespace
