// A vehicle with stiff or odd content stays bounded, and one falling through empty air reaches
// the terminal speed its air drag gives it.
#include "WheelModelFixture.h"

#include "engine/assets/Reflection.h"

#include <algorithm>
#include <cmath>

namespace {

using engine::Vector3;

TEST_F(WheelModelPhysicsTest, StiffOrOddContentDrivesACircleWithoutFlippingOrOutrunningTheEngine) {
    // Half throttle and half steering for 12 s. With explicit springs and bars these values flipped
    // the car or sent it far into the air; here it stays on its wheels, below 3 m above the
    // ground, and never faster than the engine's top speed (maxspeed, km/h).
    Ground();
    UsePlayerInputs();
    auto field = [](engine::RigidBody& body, float mass) {
        *static_cast<float*>(engine::TypeInfoOf<engine::RigidBody>().find("mass")->in(&body)) = mass;
    };
    struct Case {
        const char* what;
        std::function<void(Orvik_CarControllerV4&)> tune;
    } cases[] = {
        {"spring 5e6 N/m",
         [this](Orvik_CarControllerV4&) {
             for (Orvik_WheelCollider* w : wheels)
                 w->WheelCollider()->setSuspensionSpring({5e6f, 5000.0f, 0.5f});
         }},
        {"damper 1e5 N·s/m",
         [this](Orvik_CarControllerV4&) {
             for (Orvik_WheelCollider* w : wheels)
                 w->WheelCollider()->setSuspensionSpring({60000.0f, 1e5f, 0.5f});
         }},
        {"anti-roll 1e6",
         [](Orvik_CarControllerV4& v) {
             v.antiRollFrontHorizontal = v.antiRollRearHorizontal = 1e6f;
             v.antiRollVertical = 1e6f;
         }},
        {"body mass 1 kg", [](Orvik_CarControllerV4& v) { v.Rigid()->setMass(1.0f); }},
        {"body mass 0 (content)", [&](Orvik_CarControllerV4& v) { field(*v.Rigid(), 0.0f); }},
        {"body mass -1500 (content)", [&](Orvik_CarControllerV4& v) { field(*v.Rigid(), -1500.0f); }},
    };
    for (const Case& c : cases) {
        auto* car = MakeCar(c.tune);
        engine::RigidBody* body = car->Rigid();
        player->throttleInput = 0.0f;
        player->steerInput = 0.0f;
        Steps(50);
        player->throttleInput = 0.5f;
        player->steerInput = 0.5f;
        float top = 0.0f, highest = 0.0f, lowestUp = 1.0f;
        for (int i = 0; i < 600; ++i) {
            Steps(1);
            top = std::max(top, body->velocity().magnitude() * 3.6f);
            highest = std::max(highest, body->position().y);
            lowestUp = std::min(lowestUp, car->transform().up().y);
        }
        EXPECT_GT(lowestUp, 0.5f) << c.what;
        EXPECT_LT(highest, 3.0f) << c.what;
        EXPECT_LE(top, car->maxspeed * 1.02f) << c.what;
        EXPECT_TRUE(std::isfinite(body->position().x)) << c.what;
        engine::Object::Destroy(&car->sceneObject());
        Steps(1);
    }
}

TEST_F(WheelModelPhysicsTest, ACarFallingThroughEmptyAirReachesItsTerminalSpeedAndNeverExceedsIt) {
    // Dropped tumbling from 1 km with nothing below: gravity against the quadratic air drag,
    // m·g = airDrag·v², so v_t = sqrt(m·g / airDrag) ≈ 187 m/s for 1,500 kg and 0.42. After 60 s
    // (tanh(g·t / v_t) > 0.99) the speed is within 2 % of v_t, and it never exceeds it by 1 %.
    auto* car = MakeCar({}, {0, 1000.0f, 0});
    engine::RigidBody* body = car->Rigid();
    body->setAngularVelocity({1.5f, 0.7f, 2.0f});
    const float vt = std::sqrt(body->mass() * 9.81f / car->airDrag);
    float fastest = 0.0f;
    for (int i = 0; i < 3000; ++i) {
        Steps(1);
        fastest = std::max(fastest, body->velocity().magnitude());
    }
    EXPECT_NEAR(body->velocity().magnitude(), vt, 0.02f * vt);
    EXPECT_LT(fastest, 1.01f * vt);
}

} // namespace
