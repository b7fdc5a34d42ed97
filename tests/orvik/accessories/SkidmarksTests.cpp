// Skid marks: the ring of sections and its strip mesh, the manager's route by ground, and marks
// laid by a real wheel braking hard (and none while it rolls).
#include "../vehicle/WheelModelFixture.h"

#include "engine/core/Core.h"
#include "engine/render/MeshRenderer.h"
#include "orvik/accessories/Orvik_Skidmarks.h"
#include "orvik/accessories/Orvik_SkidmarksManager.h"
#include "orvik/foundation/Orvik_GroundMaterials.h"
#include "orvik/registry/Orvik_RegisterTypes.h"

#include <gtest/gtest.h>

namespace {

using engine::Vector3;
const Vector3 kUp{0, 1, 0};

class SkidmarksTest : public ::testing::Test {
protected:
    SkidmarksTest() { world.BeginPlay(); }
    Orvik_Skidmarks* Builder(int32_t maxMarks = 1024) {
        engine::SceneObject* o = world.CreateObject("Marks");
        o->SetActive(false);
        o->AddComponent<engine::MeshFilter>();
        auto* b = o->AddComponent<Orvik_Skidmarks>();
        b->maxMarks = maxMarks;
        o->SetActive(true);
        return b;
    }
    /// A straight strip along +z from z0, one section every `step` metres.
    static int32_t Strip(Orvik_Skidmarks& b, int n, float z0 = 10.0f, float step = 0.5f, int32_t last = -1) {
        for (int i = 0; i < n; ++i) last = b.AddSkidMark({3, 0, z0 + step * float(i)}, kUp, 0.8f, 0.3f, last);
        return last;
    }
    engine::World world;
};

TEST_F(SkidmarksTest, SectionsCloserThanTheMinimumDistanceAreSkippedAndJumpsAreNotJoined) {
    // minDistance is a squared distance (0.1 m²): 0.3 m (0.09) is too close, 0.32 m (0.1024) is not.
    Orvik_Skidmarks* b = Builder();
    const int32_t first = b->AddSkidMark({3, 0, 10}, kUp, 0.5f, 0.3f, -1);
    ASSERT_EQ(first, 0);
    EXPECT_EQ(b->AddSkidMark({3, 0, 10.3f}, kUp, 0.5f, 0.3f, first), first);
    const int32_t second = b->AddSkidMark({3, 0, 10.32f}, kUp, 0.5f, 0.3f, first);
    EXPECT_EQ(second, 1);
    b->Rebuild();
    ASSERT_EQ(b->QuadCount(), 1);
    // The first quad starts at full width: 0.3 m across at both ends, lifted 2 cm off the ground.
    const auto& v = b->mesh->vertices();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR((v[0] - v[1]).magnitude(), 0.3f, 1e-5f);
    EXPECT_NEAR((v[2] - v[3]).magnitude(), 0.3f, 1e-5f);
    EXPECT_NEAR(v[0].y, 0.02f, 1e-6f);
    EXPECT_NEAR(b->mesh->colors()[2].a, 0.5f, 1e-6f);
    // A wheel that jumped 12 m: the section is added, but no quad joins it to the last one.
    b->AddSkidMark({3, 0, 22.4f}, kUp, 0.5f, 0.3f, second);
    b->Rebuild();
    EXPECT_EQ(b->QuadCount(), 1);
}

TEST_F(SkidmarksTest, BadMarksAddNothing) {
    Orvik_Skidmarks* b = Builder();
    const struct {
        const char* what;
        Vector3 pos, normal;
        float intensity;
    } cases[] = {
        {"negative intensity", {3, 0, 3}, kUp, -0.1f},
        {"intensity not a number", {3, 0, 3}, kUp, std::nanf("")},
        {"zero point", {0, 0, 0}, kUp, 0.5f},
        {"zero normal", {3, 0, 3}, {0, 0, 0}, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(b->AddSkidMark(c.pos, c.normal, c.intensity, 0.3f, -1), -1) << c.what;
    EXPECT_EQ(b->numMarks, 0);
    // Intensity above 1 draws at full opacity.
    const int32_t a = b->AddSkidMark({3, 0, 3}, kUp, 7.0f, 0.3f, -1);
    b->AddSkidMark({3, 0, 4}, kUp, 7.0f, 0.3f, a);
    b->Rebuild();
    EXPECT_FLOAT_EQ(b->mesh->colors()[0].a, 1.0f);
}

TEST_F(SkidmarksTest, TheRingNeverDrawsMoreThanItsPoolAndOverwritesItsOldestQuads) {
    Orvik_Skidmarks* b = Builder(16);
    Strip(*b, 16);
    b->Rebuild();
    // 16 sections, 15 joins; the next section will overwrite slot 0, so the quad from section 0
    // to 1 already counts as gone (its predecessor index 0 is not above numMarks - maxMarks).
    EXPECT_EQ(b->QuadCount(), 14);
    const float firstZ = b->mesh->vertices()[0].z;
    b->AddSkidMark({3, 0, 10 + 0.5f * 16}, kUp, 0.8f, 0.3f, 15);
    b->Rebuild();
    EXPECT_EQ(b->QuadCount(), 14);
    for (const Vector3& v : b->mesh->vertices()) EXPECT_GT(v.z, firstZ + 0.25f);
    // Many more: never more quads than the pool holds.
    Strip(*b, 200, 20.0f, 0.5f, 16);
    b->Rebuild();
    EXPECT_LE(b->QuadCount(), 16);
    EXPECT_LE(b->mesh->triangles().size(), 6u * 16u);
}

TEST_F(SkidmarksTest, OddPredecessorsAndPoolSizesStartANewStripInsteadOfFailing) {
    // Any negative index is "no previous mark" (-2 is not a slot); a pool of 0 holds one section.
    Orvik_Skidmarks* b = Builder();
    EXPECT_EQ(b->AddSkidMark({3, 0, 3}, kUp, 0.5f, 0.3f, -2), 0);
    EXPECT_EQ(b->skidmarks[0].lastIndex, -1);
    EXPECT_EQ(b->AddSkidMark({3, 0, 4}, kUp, 0.5f, 0.3f, 9), 1); // 9 was never added
    EXPECT_EQ(b->skidmarks[1].lastIndex, -1);
    for (int32_t size : {0, -5, 1}) {
        Orvik_Skidmarks* tiny = Builder(size);
        ASSERT_EQ(tiny->skidmarks.size(), 1u) << size;
        const int32_t last = Strip(*tiny, 5);
        EXPECT_EQ(last, 4) << size;
        tiny->Rebuild();
        EXPECT_EQ(tiny->QuadCount(), 0) << size; // one section joins nothing
    }
}

TEST_F(SkidmarksTest, CleanRemovesEveryMarkAndTheNextMarkStartsAFreshStrip) {
    Orvik_Skidmarks* b = Builder();
    const int32_t last = Strip(*b, 40);
    world.Step(0.02f); // the rebuild runs after the frame's work
    ASSERT_EQ(b->QuadCount(), 39);
    b->Clean();
    world.Step(0.02f);
    EXPECT_EQ(b->QuadCount(), 0);
    EXPECT_TRUE(b->mesh->triangles().empty());
    // The wheel still holds its old index (39); the mark it now lays must not reach back to it.
    const int32_t fresh = b->AddSkidMark({3, 0, 50}, kUp, 0.8f, 0.3f, last);
    EXPECT_EQ(fresh, 0);
    EXPECT_EQ(b->skidmarks[0].lastIndex, -1);
    b->AddSkidMark({3, 0, 51}, kUp, 0.8f, 0.3f, fresh);
    world.Step(0.02f);
    EXPECT_EQ(b->QuadCount(), 1);
    for (const Vector3& v : b->mesh->vertices()) EXPECT_GE(v.z, 50.0f - 1e-4f);
}

TEST_F(SkidmarksTest, TheManagerBuildsOneStripPerGroundWithATemplateAndRoutesByGround) {
    Orvik_RegisterTypes();
    Orvik_GroundMaterials* table = Orvik_Core::GroundMaterials();
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->frictions.size(), 2u);
    const std::string saved = table->frictions[1].skidmark;
    table->frictions[1].skidmark.clear(); // this ground has no template
    Orvik_SkidmarksManager* m = Orvik_SkidmarksManager::Instance();
    table->frictions[1].skidmark = saved;
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->skidmarks.size(), table->frictions.size());
    ASSERT_TRUE(m->skidmarks[0]);
    EXPECT_FALSE(m->skidmarks[1]);
    EXPECT_EQ(m->skidmarks[0]->sceneObject().name(), "Skidmarks_Orvik_Asphalt");
    EXPECT_EQ(m->AddSkidMark({3, 0, 3}, kUp, 0.5f, 0.3f, -1, 0), 0);
    EXPECT_EQ(m->skidmarksIndexes[0], 0);
    EXPECT_EQ(m->AddSkidMark({3, 0, 3}, kUp, 0.5f, 0.3f, -1, 1), -1);
    EXPECT_EQ(m->AddSkidMark({3, 0, 3}, kUp, 0.5f, 0.3f, -1, -1), -1);
    EXPECT_EQ(m->AddSkidMark({3, 0, 3}, kUp, 0.5f, 0.3f, -1, 99), -1);
    m->CleanSkidmarks();
    EXPECT_EQ(m->skidmarks[0]->numMarks, 0);
}

class SkidmarksDrivingTest : public WheelModelPhysicsTest {
protected:
    SkidmarksDrivingTest() { Orvik_RegisterTypes(); }
    ~SkidmarksDrivingTest() override { Orvik_SkidmarksManager::InstallWheelHook(); }
};

TEST_F(SkidmarksDrivingTest, ACarBrakingHardOnAsphaltLeavesMarksBehindItAndNoneWhileRolling) {
    // The fixture's ground names no material, so the wheels take entry 0 of the table: asphalt,
    // skidding above a total slip of 0.25. Rolling at 60 km/h the slip stays near 0; braking with
    // ABS off locks the wheels (slip ratio 1, total slip 0.5): marks from where the brakes came
    // on to where the car stopped. Stopping distance v²/(2·μ·g) with the locked tyre's μ between
    // 0.4 and 0.8 (its curve settles at 0.5 times the grip stiffness).
    Orvik_SkidmarksManager::InstallWheelHook();
    Ground();
    UsePlayerInputs();
    auto* car = MakeCar([](Orvik_CarControllerV4& c) { c.ABS = false; }, {0, 0.6f, -100});
    Steps(25);
    SetSpeed(*car, 60.0f);
    player->throttleInput = 0.15f;
    Steps(100);
    Orvik_SkidmarksManager* m = Orvik_SkidmarksManager::Instance();
    ASSERT_NE(m, nullptr);
    Orvik_Skidmarks* asphalt = m->skidmarks[0].get();
    ASSERT_NE(asphalt, nullptr);
    EXPECT_EQ(asphalt->QuadCount(), 0) << "marks while rolling";

    const float brakeZ = car->transform().position().z;
    const float v0 = car->Rigid()->velocity().magnitude();
    player->throttleInput = 0.0f;
    player->brakeInput = 1.0f;
    Steps(160); // stopped after about 3 s; held longer, the brake pedal would select reverse
    player->brakeInput = 0.0f;
    const float stopZ = car->transform().position().z;
    EXPECT_LT(car->Rigid()->velocity().magnitude(), 0.5f);
    EXPECT_GT(stopZ - brakeZ, v0 * v0 / (2 * 0.8f * 9.81f));
    EXPECT_LT(stopZ - brakeZ, v0 * v0 / (2 * 0.4f * 9.81f));
    ASSERT_GT(asphalt->QuadCount(), 10);
    EXPECT_LE(asphalt->QuadCount(), asphalt->maxMarks);
    for (const Vector3& v : asphalt->mesh->vertices()) {
        EXPECT_GT(v.z, brakeZ - 2.0f);
        EXPECT_LT(v.z, stopZ + 2.0f);    // the front wheels run 1.3 m ahead of the car's origin
        EXPECT_LT(std::fabs(v.x), 1.5f); // under the car's track
        EXPECT_NEAR(v.y, 0.02f, 0.01f);
    }
    m->CleanSkidmarks();
    Steps(1);
    EXPECT_EQ(asphalt->QuadCount(), 0);
}

} // namespace
