// The vehicle's contact handlers: which hits count, the player's collision announcement, the
// crash sound and the spark and scratch pools.
#include "DamageFixture.h"

#include "engine/audio/AudioSource.h"
#include "engine/render/ParticleSystem.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_SceneManager.h"

namespace {

using engine::Vector3;

// The collision is built by hand, so the handlers can be called directly with exact values and no
// physics step. Closing velocity and impulse each lie along a single axis, which makes their
// magnitudes equal to the numbers passed in.
engine::Collision Hit(float closingSpeed, float impulse, std::vector<Vector3> points,
                      engine::SceneObject* other) {
    engine::Collision c;
    for (const Vector3& p : points) c.contacts.push_back({p, {0, 0, -1}, {}, {}, 0.0f});
    c.relativeVelocity = {0, 0, -closingSpeed};
    c.impulse = {0, 0, -impulse};
    c.sceneObject = other;
    return c;
}

// A copy counts only while it is playing and still emitting. One whose emission has been switched
// off is left out even if it is still playing, and empty references are skipped.
int Playing(const std::vector<engine::Ref<engine::ParticleSystem>>& pool) {
    int n = 0;
    for (const auto& p : pool) n += p && p->isPlaying() && p->emissionEnabled;
    return n;
}

// The limit is inclusive: 4.9 m/s leaves the car untouched, while 5.0 m/s announces the hit, dents
// the body and creates the sound and sparks. Damage data and the spark pool do not exist until
// that first hit that counts.
TEST_F(DamageTest, OnlyHitsOfFiveMetresASecondCountAndThePlayersAreAnnounced) {
    ASSERT_NE(Orvik_Core::Settings(), nullptr);
    ASSERT_FALSE(Orvik_Core::Settings()->contactParticles.empty());
    ASSERT_FALSE(Orvik_Core::Settings()->crashClips.empty());
    auto* car = MakeCar();
    Orvik_SceneManager::Instance()->RegisterPlayer(car);
    engine::SceneObject* wall = engine::SceneObject::Create("Wall");
    int announced = 0;
    const auto connection = Orvik_Events::OnOrvikPlayerCollision.Connect(
        [&](Orvik_CarControllerV4* v, const engine::Collision&) { announced += v == car; });
    const Vector3 front = car->transform().TransformPoint({0, 0.6f, 2.2f});

    car->OnContactBegin(Hit(4.9f, 20000, {front}, wall));
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(car->damage.initialized);
    EXPECT_FALSE(car->crashSound);
    EXPECT_TRUE(car->contactSparkeList.empty());

    car->OnContactBegin(Hit(5.0f, 20000, {front, front + Vector3{0.4f, 0, 0}}, wall));
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(car->damage.initialized);
    EXPECT_TRUE(car->damage.deformingNow) << "I = 2 dents";
    EXPECT_TRUE(car->crashSound);
    ASSERT_EQ(car->contactSparkeList.size(), 5u) << "a pool of maximumContactSparkle copies";
    for (const auto& p : car->contactSparkeList)
        EXPECT_EQ(p->transform().parent(), &car->allContactParticles->transform());
    EXPECT_EQ(Playing(car->contactSparkeList), 1) << "one copy per hit";
    const engine::ParticleSystem& spark = *car->contactSparkeList[0];
    EXPECT_LT((spark.transform().position() - front).magnitude(), 1e-4f) << "at the first contact point";
    // The emission rate is the impulse divided by 500, so 20000 gives 40.
    EXPECT_FLOAT_EQ(spark.rateOverTime, 20000.0f / 500.0f);

    // A wall on a layer the damage filter leaves out: announced, nothing else.
    car->damage.damageFilter = engine::LayerMask(~(1u << 5));
    wall->setLayer(5);
    // The flag is cleared so that a new dent would show. At 8 m/s the hit is well above the limit,
    // which leaves the layer filter as the only reason for no damage. The one spark still counted
    // is from the earlier hit.
    car->damage.deformingNow = false;
    car->OnContactBegin(Hit(8.0f, 20000, {front}, wall));
    EXPECT_EQ(announced, 2);
    EXPECT_FALSE(car->damage.deformingNow);
    EXPECT_EQ(Playing(car->contactSparkeList), 1);
    Orvik_Events::OnOrvikPlayerCollision.Disconnect(connection);
}

// Scraping uses one pooled copy per contact point, unlike a crash, which uses one per hit. The
// emission rate equals the sliding speed, here 3.
TEST_F(DamageTest, ScrapingDrawsScratchesAtTheContactsUntilItSlowsOrEnds) {
    auto* car = MakeCar();
    engine::SceneObject* wall = engine::SceneObject::Create("Wall");
    const Vector3 a = car->transform().TransformPoint({0.9f, 0.5f, 1.0f});
    const Vector3 b = car->transform().TransformPoint({0.9f, 0.5f, -1.0f});
    car->OnContactStay(Hit(3.0f, 100, {a, b}, wall));
    ASSERT_EQ(car->scratchSparkeList.size(), 5u);
    EXPECT_EQ(Playing(car->scratchSparkeList), 2) << "one per contact point";
    EXPECT_LT((car->scratchSparkeList[1]->transform().position() - b).magnitude(), 1e-4f);
    EXPECT_FLOAT_EQ(car->scratchSparkeList[0]->rateOverTime, 3.0f);
    car->OnContactStay(Hit(1.5f, 100, {a, b}, wall));
    EXPECT_EQ(Playing(car->scratchSparkeList), 0) << "below 2 m/s the emission stops";
    // Emission is started again first, so that the stop checked below comes from the contact
    // ending and not from the slow scrape before it.
    car->OnContactStay(Hit(3.0f, 100, {a}, wall));
    // An empty collision is enough, since ending a contact must stop the whole pool without
    // needing any contact points.
    car->OnContactEnd(engine::Collision{});
    for (const auto& p : car->scratchSparkeList) EXPECT_FALSE(p->isPlaying());
}

} // namespace
