// Whole-vehicle crashes on the physics: which hits count, and where the body dents.
#include "DamageFixture.h"

#include <cmath>

namespace {

using engine::Vector3;

struct Dents {
    float front = 0, back = 0; ///< largest displacement of the body's front / back third, metres
};

Dents DentsOf(const Orvik_Damage& d) {
    Dents out;
    if (d.workingMeshVerts.empty()) return out;
    const auto& o = d.originalMeshData[0].meshVerts;
    const auto& w = d.workingMeshVerts[0];
    for (size_t k = 0; k < o.size(); ++k) {
        const float m = (w[k] - o[k]).magnitude();
        if (o[k].z > 0.7f) out.front = std::max(out.front, m);
        if (o[k].z < -0.7f) out.back = std::max(out.back, m);
    }
    return out;
}

TEST_F(DamagePhysicsTest, A50KmhCrashIntoAWallDentsTheEndThatHitsIt) {
    struct Case {
        float kmh;   ///< signed: negative reverses into a wall behind
        bool counts; ///< at least 5 m/s of closing speed
    } cases[] = {
        {50.0f, true}, {-50.0f, true}, {14.0f, false}, // 3.9 m/s: a bump
    };
    float x = 0;
    for (const Case& c : cases) {
        auto* car = MakeCar({}, {x, 0.02f, 0});
        StaticBox({x, -1, 0}, {16, 2, 60});
        const float side = c.kmh > 0 ? 1.0f : -1.0f;
        StaticBox({x, 1.0f, side * 8.0f}, {6, 2, 1}); // faces 5.3 m from the car's ends
        Frames(25);                                   // settle on the wheels
        car->Rigid()->setVelocity(car->transform().forward() * (c.kmh / 3.6f));
        Frames(100);

        const Orvik_Damage& d = car->damage;
        const Dents dents = DentsOf(d);
        if (!c.counts) {
            EXPECT_FALSE(d.initialized) << c.kmh << " km/h";
            EXPECT_EQ(dents.front + dents.back, 0.0f);
            continue;
        }
        ASSERT_TRUE(d.initialized) << c.kmh << " km/h";
        // Momentum 1500 kg × 13.9 m/s ≈ 21 kN·s, mostly taken in the first step of the contact:
        // I ≈ 2, a dent of about I / 10 = 0.2 m at the middle of the struck face.
        const float struck = side > 0 ? dents.front : dents.back;
        const float other = side > 0 ? dents.back : dents.front;
        EXPECT_GT(struck, 0.05f) << c.kmh << " km/h";
        EXPECT_LE(struck, d.maximumDamage + 1e-5f);
        EXPECT_EQ(other, 0.0f) << c.kmh << " km/h";
        // The wheels at the struck end are pushed in, those at the far end are not.
        const size_t near = side > 0 ? 0 : 2, far = side > 0 ? 2 : 0;
        EXPECT_GT(
            (wheels[near]->transform().localPosition() - d.originalWheelData[near].wheelPosition).magnitude(),
            0.005f);
        EXPECT_EQ(wheels[far]->transform().localPosition(), d.originalWheelData[far].wheelPosition);
        x += 30.0f;
    }
}

} // namespace
