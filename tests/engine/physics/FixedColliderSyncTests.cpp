// Fixed colliders are not re-read every step: changes that reach them from elsewhere (a parent that
// moves or scales, a new parent, a layer, a field written through its description) must still be
// seen by the next step's queries and contacts.
#include "PhysicsFixture.h"

#include "engine/assets/Reflection.h"
#include "engine/physics/Physics.h"

#include <functional>
#include <string>

namespace physics_test {
namespace {

struct Stand {
    SceneObject* root;
    SceneObject* plate; ///< 2 × 0.2 × 2 box, top at y = 1.1 over the root
    SceneObject* otherRoot;
};

struct Case {
    const char* name;
    std::function<void(Stand&)> change;
    Vector3 probe;    ///< a ray straight down from here
    bool hits;        ///< with the plate's layer excluded when layerMasked
    float top;        ///< expected hit height
    bool layerMasked; ///< query without layer 5
};

const Case kCases[] = {
    {"ParentMoves",
     [](Stand& s) {
         s.root->transform().setPosition({10, 0, 0});
     },
     {10, 10, 0},
     true,
     1.1f,
     false},
    {"ParentMovesAwayFromTheProbe",
     [](Stand& s) {
         s.root->transform().setPosition({10, 0, 0});
     },
     {0, 10, 0},
     false,
     0,
     false},
    {"ParentScales",
     [](Stand& s) {
         s.root->transform().setLocalScale({1, 2, 1});
     },
     {0, 10, 0},
     true,
     2.2f,
     false},
    {"NewParentElsewhere",
     [](Stand& s) { s.plate->transform().SetParent(&s.otherRoot->transform(), false); },
     {-10, 10, 0},
     true,
     1.1f,
     false},
    {"FieldWrittenThroughItsDescription",
     [](Stand& s) {
         auto* box = s.plate->GetComponent<BoxCollider>();
         const TypeInfo* type = FindComponentType("BoxCollider");
         const FieldInfo* size = type->find("size");
         *static_cast<Vector3*>(size->in(type->fromComponent(box))) = {2, 1.0f, 2};
     },
     {0, 10, 0},
     true,
     1.5f,
     false},
    {"LayerChanged", [](Stand& s) { s.plate->setLayer(5); }, {0, 10, 0}, false, 0, true},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class FixedColliderSync : public PhysicsFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(FixedColliderSync, ChangesFromElsewhereReachTheNextStep) {
    RegisterPhysicsTypes();
    Stand s;
    s.root = SceneObject::Create("Stand");
    s.otherRoot = SceneObject::Create("Other stand");
    s.otherRoot->transform().setPosition({-10, 0, 0});
    s.plate = SceneObject::Create("Plate");
    s.plate->transform().SetParent(&s.root->transform(), false);
    s.plate->transform().setLocalPosition({0, 1, 0});
    s.plate->AddComponent<BoxCollider>()->setSize({2, 0.2f, 2});
    Steps(5); // settled: nothing about the plate changes for a while
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vector3::down(), hit));
    EXPECT_NEAR(hit.point.y, 1.1f, 1e-4f);

    const Case& c = GetParam();
    c.change(s);
    Steps(1);
    const LayerMask mask = c.layerMasked ? LayerMask(~(1u << 5)) : LayerMask::Everything();
    const bool got = Physics::Raycast(c.probe, Vector3::down(), hit, 100.0f, mask);
    ASSERT_EQ(got, c.hits);
    if (got) {
        EXPECT_NEAR(hit.point.y, c.top, 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, FixedColliderSync, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A box resting on a fixed plate falls once the plate's parent carries it away: the plate's
// broadphase bounds follow it, not just its pose.
TEST_F(PhysicsFixture, BodyOnAFixedPlateFallsWhenThePlateIsCarriedAway) {
    SceneObject* root = SceneObject::Create("Stand");
    SceneObject* plate = SceneObject::Create("Plate");
    plate->transform().SetParent(&root->transform(), false);
    plate->transform().setLocalPosition({0, 1, 0});
    plate->AddComponent<BoxCollider>()->setSize({4, 0.2f, 4});
    RigidBody* box = Box({0, 1.7f, 0});
    Seconds(1.0f);
    ASSERT_NEAR(box->position().y, 1.6f, 0.02f);
    root->transform().setPosition({50, 0, 0});
    Seconds(0.5f);
    EXPECT_LT(box->position().y, 0.6f);
}

} // namespace
} // namespace physics_test
