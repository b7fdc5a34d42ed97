// Templates and copies of live objects: deep copies whose internal references point into the
// copy, built inactive and activated once complete.
#include "engine/assets/Template.h"

#include "AssetsTestTypes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <algorithm>

using engine::Instantiate;
using engine::Quaternion;
using engine::Resources;
using engine::SceneObject;
using engine::Template;
using engine::Vector3;

namespace {

// A car-like tree: the root's probe points at a child's transform, at the other probe, and at
// both children; the wheel's probe points back at the root's probe.
const char* kCar = R"({
  "type": "Template",
  "root": {
    "id": 1, "name": "Car", "tag": "Player", "position": [5, 5, 5],
    "components": [
      {"type": "Probe", "id": 10, "fields": {"mass": 1200, "mode": "Drive", "target": 2, "partner": 20,
                                             "others": [2, 3], "settings": "t/settings"}}
    ],
    "children": [
      {"id": 2, "name": "Wheel", "position": [1, 0, 2],
       "components": [{"type": "Probe", "id": 20, "fields": {"partner": 10, "offset": [0, -0.5, 0]}}]},
      {"id": 3, "name": "Light", "active": false, "components": [{"type": "Marker", "fields": {"tagValue": 7}}]}
    ]
  }
})";

// The tolerance absorbs rounding from rotations and parent transforms, where exact equality could
// fail.
void ExpectVec(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

} // namespace

// Provides the car template and the settings asset it names. The ids in kCar cover objects and
// components alike: 2 and 3 are objects, 10 and 20 are probes, and a reference field takes the
// object, its transform or the component according to its type.
class Templates : public ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        write("t/settings", R"({"type": "ProbeSettings", "fields": {"label": "shared"}})");
        write("t/car", kCar);
    }
};

TEST_F(Templates, InstantiatePointsInternalReferencesIntoTheCopy) {
    auto car = Resources::Load<Template>("t/car");
    ASSERT_TRUE(car);
    EXPECT_TRUE(world_.objects().empty()) << "a template is data, not live objects";

    // Two copies of one template are made so that a reference leaking from one into the other, or
    // into shared data, would show.
    SceneObject* a = Instantiate(*car, Vector3{10, 0, 0}, Quaternion::Euler(0, 90, 0));
    SceneObject* b = Instantiate(*car, Vector3{-10, 0, 0}, Quaternion{});
    ASSERT_TRUE(a && b);
    for (SceneObject* copy : {a, b}) {
        auto* probe = copy->GetComponent<Probe>();
        SceneObject* wheel = &copy->transform().Find("Wheel")->sceneObject();
        // Find also returns inactive children, which is how Light can be reached here.
        SceneObject* light = &copy->transform().Find("Light")->sceneObject();
        auto* wheelProbe = wheel->GetComponent<Probe>();
        ASSERT_TRUE(probe && wheelProbe);
        // Target 2 names the Wheel object in the template, and the field receives the transform of
        // this copy's wheel.
        EXPECT_EQ(probe->target.get(), &wheel->transform());
        EXPECT_EQ(probe->partner.get(), wheelProbe);
        EXPECT_EQ(wheelProbe->partner.get(), probe);
        ASSERT_EQ(probe->others.size(), 2u);
        EXPECT_EQ(probe->others[0].get(), wheel);
        EXPECT_EQ(probe->others[1].get(), light);
        EXPECT_FLOAT_EQ(probe->mass, 1200);
        EXPECT_EQ(probe->mode, ProbeMode::Drive);
        ASSERT_TRUE(probe->settings);
        // Assets are referenced by path and lie outside the tree, so both copies read the same
        // settings.
        EXPECT_EQ(probe->settings->label, "shared");
        EXPECT_EQ(light->GetComponent<Marker>()->tagValue, 7);
        EXPECT_FALSE(light->activeSelf());
        EXPECT_TRUE(copy->activeInHierarchy());
        EXPECT_EQ(copy->tag(), "Player");
    }
    EXPECT_NE(a->GetComponent<Probe>()->partner.get(), b->GetComponent<Probe>()->partner.get());
    // the root at the given world placement, the child where the template puts it
    ExpectVec(a->transform().position(), {10, 0, 0});
    // The given placement replaces the template's (5, 5, 5). Turning the wheel's local (1, 0, 2)
    // by 90 degrees about y gives (2, 0, -1), and adding (10, 0, 0) gives (12, 0, -1).
    ExpectVec(a->transform().Find("Wheel")->position(), {12, 0, -1});
}

TEST_F(Templates, EveryCreationCallbackSeesTheWholeTree) {
    auto car = Resources::Load<Template>("t/car");
    ASSERT_TRUE(car);
    SceneObject* a = Instantiate(*car, Vector3{}, Quaternion{});
    ASSERT_TRUE(a);
    for (Probe* p : a->GetComponentsInChildren<Probe>(true)) {
        // The count was stored inside the creation callback. A value of 2 on both probes means
        // that neither callback ran before the whole tree and its references were in place.
        EXPECT_EQ(p->probesInTreeAtCreate, 2) << p->sceneObject().name();
        EXPECT_TRUE(p->partnerResolvedAtCreate) << p->sceneObject().name();
    }
    // each created once and then enabled once
    auto at = [&](const std::string& e) {
        // Checks that the event occurred exactly once and returns its position. For a missing
        // event find gives the end, so the position alone would prove nothing.
        EXPECT_EQ(std::count(Probe::events.begin(), Probe::events.end(), e), 1) << e;
        return std::find(Probe::events.begin(), Probe::events.end(), e) - Probe::events.begin();
    };
    EXPECT_LT(at("create Car"), at("enable Car"));
    EXPECT_LT(at("create Wheel"), at("enable Wheel"));
    // Two probes with one create and one enable each. The order between Car and Wheel is left
    // open.
    EXPECT_EQ(Probe::events.size(), 4u);
}

TEST_F(Templates, CopyOfALiveObjectKeepsOutsideReferencesAndRemapsInsideOnes) {
    SceneObject* outside = SceneObject::Create("Outside");
    SceneObject* root = SceneObject::Create("Root");
    SceneObject* child = SceneObject::Create("Child");
    child->transform().SetParent(&root->transform(), false);
    child->transform().setLocalPosition({0, 1, 0});
    auto* rp = root->AddComponent<Probe>();
    auto* cp = child->AddComponent<Probe>();
    rp->partner = cp;
    rp->target = &outside->transform();
    // Mixes a child, an outside object and the root itself, so a single list needs both remapped
    // and kept references.
    rp->others = {child, outside, root};
    rp->count = 5;
    cp->partner = rp;
    // A disabled component must stay disabled in the copy, which is checked on q below.
    cp->setEnabled(false);
    Probe::events.clear();

    SceneObject* copy = Instantiate(*root, Vector3{0, 0, 3}, Quaternion{});
    ASSERT_TRUE(copy);
    ASSERT_NE(copy, root);
    auto* p = copy->GetComponent<Probe>();
    // The copied child is reached by index, so the check does not depend on how copies are named.
    SceneObject* copyChild = &copy->transform().GetChild(0)->sceneObject();
    auto* q = copyChild->GetComponent<Probe>();
    ASSERT_TRUE(p && q);
    EXPECT_EQ(p->count, 5);
    EXPECT_EQ(p->partner.get(), q);
    EXPECT_EQ(q->partner.get(), p);
    EXPECT_EQ(p->target.get(), &outside->transform()) << "references outside the copied tree are kept";
    ASSERT_EQ(p->others.size(), 3u);
    EXPECT_EQ(p->others[0].get(), copyChild);
    EXPECT_EQ(p->others[1].get(), outside);
    EXPECT_EQ(p->others[2].get(), copy);
    EXPECT_FALSE(q->enabled());
    EXPECT_EQ(p->probesInTreeAtCreate, 2);
    // The child's local (0, 1, 0) is kept under the new root at (0, 0, 3), which gives (0, 1, 3).
    ExpectVec(copyChild->transform().position(), {0, 1, 3});
    // Remapping must write to the copy's fields only; the source probe still points at its own
    // child.
    EXPECT_EQ(rp->partner.get(), cp) << "the original is untouched";
}

TEST_F(Templates, NestedTemplatesAreBuiltInPlaceWithOverrides) {
    // Id 1 is given to the entry that instances the car, so the watcher's target 1 means the
    // nested root. Name and position on that entry replace "Car" and (5, 5, 5), while the car's
    // children come from its own file.
    write("t/garage", R"({"type": "Template", "root": {"name": "Garage", "children": [
        {"id": 1, "template": "t/car", "name": "Parked", "position": [0, 0, 9]},
        {"components": [{"type": "Probe", "fields": {"target": 1}}]}
    ]}})");
    auto garage = Resources::Load<Template>("t/garage");
    ASSERT_TRUE(garage) << Resources::TryLoad<Template>("t/garage").message();
    SceneObject* g = Instantiate(*garage);
    ASSERT_TRUE(g);
    engine::Transform* parked = g->transform().Find("Parked");
    ASSERT_TRUE(parked);
    ExpectVec(parked->localPosition(), {0, 0, 9});
    EXPECT_TRUE(parked->Find("Wheel"));
    // The second child has no name in the template, so it is fetched by its position among the
    // children.
    auto* watcher = g->transform().GetChild(1)->sceneObject().GetComponent<Probe>();
    EXPECT_EQ(watcher->target.get(), parked);
    // the nested car's own references stay inside the nested copy
    auto* carProbe = parked->sceneObject().GetComponent<Probe>();
    // Target 2 is resolved within t/car; the garage file defines no id 2.
    EXPECT_EQ(carProbe->target.get(), parked->Find("Wheel"));
}

TEST_F(Templates, InstantiateUnderAParent) {
    auto car = Resources::Load<Template>("t/car");
    SceneObject* holder = SceneObject::Create("Holder");
    holder->transform().setPosition({0, 10, 0});
    // With a parent and no placement, the template's own position is kept as the local one: (5, 5,
    // 5) under a holder at (0, 10, 0) ends at (5, 15, 5) in the world.
    SceneObject* c = Instantiate(*car, &holder->transform());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->transform().parent(), &holder->transform());
    ExpectVec(c->transform().localPosition(), {5, 5, 5});
    ExpectVec(c->transform().position(), {5, 15, 5});
}
