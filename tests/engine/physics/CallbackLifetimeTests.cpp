// Contact and trigger callbacks that destroy objects of the same step's other events at once.
#include "PhysicsFixture.h"

#include "engine/physics/Collision.h"

#include <vector>

namespace physics_test {

// Destroys every listed object at once from its first contact or trigger callback.
struct Destroyer : Behaviour {
    std::vector<Ref<SceneObject>> victims;
    int contacts = 0, triggers = 0;
    bool victimsStillThereDuringTheCall = false;
    void destroyAll() {
        for (auto& v : victims) Object::DestroyImmediate(v.get());
        victimsStillThereDuringTheCall = true;
        for (auto& v : victims) victimsStillThereDuringTheCall &= static_cast<bool>(v);
        victims.clear();
    }
    void OnContactBegin(const Collision&) override {
        ++contacts;
        destroyAll();
    }
    void OnContactStay(const Collision&) override { ++contacts; }
    void OnTriggerEnter(Collider&) override {
        ++triggers;
        destroyAll();
    }
    void OnTriggerStay(Collider&) override { ++triggers; }
};

struct Counter : Behaviour {
    int calls = 0;
    void OnContactBegin(const Collision&) override { ++calls; }
    void OnContactStay(const Collision&) override { ++calls; }
    void OnTriggerEnter(Collider&) override { ++calls; }
};

using CallbackLifetimeTest = PhysicsFixture;

SceneObject* StaticBox(const char* name, const Vector3& at, const Vector3& size, bool trigger = false) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().setPosition(at);
    auto* box = o->AddComponent<BoxCollider>();
    box->setSize(size);
    box->setIsTrigger(trigger);
    return o;
}

// A ball resting across two boxes: its first contact with one destroys the other (and the ball
// itself) at once. The step's other events for them are skipped, the destroys are done when the
// dispatch ends, and the remaining box's contacts go on.
TEST_F(CallbackLifetimeTest, ContactCallbackDestroyingAnotherTouchingObjectAtOnce) {
    SceneObject* ball = SceneObject::Create("Ball");
    ball->transform().setPosition({0, 0.49f, 0});
    ball->AddComponent<SphereCollider>()->setRadius(0.5f);
    ball->AddComponent<RigidBody>()->setMass(1.0f);
    SceneObject* left = StaticBox("Left", {-0.6f, -0.5f, 0}, {1.2f, 1, 2});
    SceneObject* right = StaticBox("Right", {0.6f, -0.5f, 0}, {1.2f, 1, 2});
    auto* killer = left->AddComponent<Destroyer>();
    killer->victims = {right, ball};
    auto* rightCounter = right->AddComponent<Counter>();
    (void)rightCounter;
    Ref<SceneObject> ballRef(ball), rightRef(right), leftRef(left);

    LogCapture log;
    Steps(3);
    EXPECT_EQ(killer->contacts, 1);
    EXPECT_TRUE(killer->victimsStillThereDuringTheCall) << "destroys wait for the end of the dispatch";
    EXPECT_FALSE(ballRef);
    EXPECT_FALSE(rightRef);
    EXPECT_TRUE(leftRef);
    EXPECT_EQ(log.count("while a callback"), 0) << "not the objects' own callbacks: no warning";
}

// A trigger whose enter callback destroys both bodies inside it and itself.
TEST_F(CallbackLifetimeTest, TriggerCallbackDestroyingTheOtherOccupantsAndItself) {
    SceneObject* zone = StaticBox("Zone", {0, 0, 0}, {6, 2, 6}, true);
    RigidBody* a = Box({-1, 0, 0});
    RigidBody* b = Box({1, 0, 0});
    a->setUseGravity(false);
    b->setUseGravity(false);
    auto* killer = zone->AddComponent<Destroyer>();
    killer->victims = {&a->sceneObject(), &b->sceneObject(), zone};
    auto* counter = b->sceneObject().AddComponent<Counter>();
    (void)counter;
    Ref<SceneObject> ar(&a->sceneObject()), br(&b->sceneObject()), zr(zone);

    LogCapture log;
    Steps(3);
    EXPECT_FALSE(ar);
    EXPECT_FALSE(br);
    EXPECT_FALSE(zr);
    EXPECT_EQ(log.count("while a callback of that object is running"), 1) << "the zone destroyed itself";
}

} // namespace physics_test
