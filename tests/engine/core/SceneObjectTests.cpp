// Queries, messages, find by name and path, tags, layers and scenes.
#include "Recorder.h"

#include <gtest/gtest.h>

namespace coretest {
namespace {

// The id tells the tests which component a query returned.
struct Marker : Behaviour {
    explicit Marker(int id = 0) : id(id) {}
    int id;
};
// Derived type for checking that a lookup by Marker also finds subclasses.
struct SpecialMarker : Marker {
    using Marker::Marker;
};
// Never added to an object, so looking it up must give null.
struct Other : Component {};

// Creates an object as the last child of parent, which must not be null. The order of calls
// therefore sets the sibling order that the hierarchy queries report.
SceneObject* Child(SceneObject* parent, const char* name) {
    auto* o = SceneObject::Create(name);
    o->transform().SetParent(&parent->transform(), false);
    return o;
}

// root
//   a (Marker 1)
//     a1 (Marker 2, inactive)
//   b (Marker 3)
struct Tree : ::testing::Test {
    // SceneObject::Create takes no world argument, so the World has to exist before the members
    // below are initialised. Members are built in declaration order, which also puts each parent
    // ahead of its children.
    World world;
    SceneObject* root = SceneObject::Create("root");
    SceneObject* a = Child(root, "a");
    SceneObject* a1 = Child(a, "a1");
    SceneObject* b = Child(root, "b");
    Tree() {
        a->AddComponent<Marker>(1);
        a1->AddComponent<SpecialMarker>(2);
        b->AddComponent<Marker>(3);
        a1->SetActive(false);
    }
    // Keeps the order of the input, so comparing the result checks the order of a query as well as
    // its contents.
    static std::vector<int> ids(const std::vector<Marker*>& v) {
        std::vector<int> out;
        for (auto* m : v) out.push_back(m->id);
        return out;
    }
};

// Results come depth first: a, then a1 below it, then b, giving 1, 2, 3. By default the inactive
// a1 is left out, and passing true brings it back. The first match below root is a, since root has
// no Marker itself.
TEST_F(Tree, ChildrenQueriesFollowHierarchyOrderAndActivity) {
    EXPECT_EQ(ids(root->GetComponentsInChildren<Marker>()), (std::vector<int>{1, 3}));
    EXPECT_EQ(ids(root->GetComponentsInChildren<Marker>(true)), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(root->GetComponentInChildren<Marker>()->id, 1);
    EXPECT_EQ(a1->GetComponentInChildren<Marker>(), nullptr) << "inactive self excluded";
    EXPECT_EQ(a1->GetComponentInChildren<Marker>(true)->id, 2);
}

// The leaf hangs below the inactive a1, yet the upward search needs no flag to find it. Matches
// are listed nearest first, so a1's 2 comes before a's 1.
TEST_F(Tree, ParentQueriesIncludeInactiveObjects) {
    auto* leaf = Child(a1, "leaf");
    EXPECT_EQ(leaf->GetComponentInParent<Marker>()->id, 2);
    EXPECT_EQ(ids(leaf->GetComponentsInParent<Marker>()), (std::vector<int>{2, 1}));
    EXPECT_EQ(root->GetComponentInParent<Marker>(), nullptr);
}

// After the extra component, a holds Marker 1 and SpecialMarker 9. A lookup by Marker gives 1, one
// by SpecialMarker gives 9, and GetComponents<Marker> counts both because the derived one is a
// Marker too.
TEST_F(Tree, GetComponentPrefersExactTypeThenDerived) {
    a->AddComponent<SpecialMarker>(9);
    EXPECT_EQ(a->GetComponent<Marker>()->id, 1);
    EXPECT_EQ(a->GetComponent<SpecialMarker>()->id, 9);
    EXPECT_EQ(a1->GetComponent<Marker>()->id, 2) << "derived found through the base type";
    EXPECT_EQ(a->GetComponent<Other>(), nullptr);
    EXPECT_EQ(a->GetComponents<Marker>().size(), 2u);
}

// No step runs between the two calls: the component is hidden from lookups as soon as Destroy is
// called, not when it is finally removed.
TEST_F(Tree, ComponentPendingDestructionIsNoLongerFound) {
    Object::Destroy(a->GetComponent<Marker>());
    EXPECT_EQ(a->GetComponent<Marker>(), nullptr);
}

// The default search skips inactive objects and disabled behaviours alike, so disabling b's Marker
// shrinks the result from 1, 3 to 1. Passing true reaches the SpecialMarker on the inactive a1.
TEST_F(Tree, FindAcrossTheWorld) {
    EXPECT_EQ(ids(world.FindObjectsOfType<Marker>()), (std::vector<int>{1, 3}));
    EXPECT_EQ(ids(FindObjectsOfType<Marker>(true)), (std::vector<int>{1, 2, 3}));
    b->GetComponent<Marker>()->setEnabled(false);
    EXPECT_EQ(ids(world.FindObjectsOfType<Marker>()), (std::vector<int>{1}));
    EXPECT_EQ(FindObjectOfType<SpecialMarker>(), nullptr);
    EXPECT_EQ(FindObjectOfType<SpecialMarker>(true)->id, 2);
}

// Transform::Find works relative to its own children and does return the inactive a1.
// World::FindObject skips inactive objects and matches a plain name at any depth, but a name with
// a slash is walked from a root, with or without a leading slash. An empty path or empty segment
// matches nothing.
TEST_F(Tree, FindByNameAndPath) {
    EXPECT_EQ(root->transform().Find("a/a1"), &a1->transform());
    EXPECT_EQ(root->transform().Find("b"), &b->transform());
    EXPECT_EQ(root->transform().Find("a1"), nullptr) << "only direct children by plain name";
    EXPECT_EQ(root->transform().Find("a/missing"), nullptr);
    EXPECT_EQ(root->transform().Find(""), nullptr);
    EXPECT_EQ(root->transform().Find("a//a1"), nullptr);
    EXPECT_EQ(world.FindObject("b"), b);
    EXPECT_EQ(world.FindObject("a1"), nullptr) << "inactive objects are not found";
    EXPECT_EQ(world.FindObject("root/a"), a);
    EXPECT_EQ(world.FindObject("/root/b"), b);
    EXPECT_EQ(world.FindObject("a/a1"), nullptr) << "a path starts at a root";
}

// Only the slash separates segments. The two sources end in the same words, so a segment has to
// match as a whole name.
TEST(Find, PathWithSpacesInNames) {
    World world;
    auto* car = SceneObject::Create("Car");
    auto* sources = Child(car, "All Audio Sources");
    Child(sources, "Engine Sound AudioSource");
    auto* indicator = Child(sources, "Indicator Sound AudioSource");
    EXPECT_EQ(car->transform().Find("All Audio Sources/Indicator Sound AudioSource"),
              &indicator->transform());
}

// SendMessage stays on the object itself, so the Wheel's c is not reached, while BroadcastMessage
// also goes down to children. Disabled behaviours are skipped in both, which is why b is missing
// from the second result. The argument travels as std::any, and any_cast throws if the handler
// asks for another type than the one sent.
TEST(Messages, SendMessageCallsEnabledReceiversOnly) {
    World world;
    auto* o = SceneObject::Create("Car");
    auto* child = Child(o, "Wheel");
    auto* a = o->AddComponent<Marker>();
    auto* b = o->AddComponent<Marker>();
    auto* c = child->AddComponent<Marker>();
    std::vector<std::string> got;
    a->OnMessage("Repair",
                 [&](const std::any& arg) { got.push_back("a" + std::to_string(std::any_cast<int>(arg))); });
    b->OnMessage("Repair", [&](const std::any&) { got.push_back("b"); });
    c->OnMessage("Repair", [&](const std::any&) { got.push_back("c"); });
    o->SendMessage("Repair", 5);
    EXPECT_EQ(got, (std::vector<std::string>{"a5", "b"}));

    got.clear();
    b->setEnabled(false);
    o->BroadcastMessage("Repair", 1);
    EXPECT_EQ(got, (std::vector<std::string>{"a1", "c"}));

    got.clear();
    o->SendMessage("NobodyListens"); // not an error
    EXPECT_TRUE(got.empty());
}

// The first handler destroys its own component in the middle of delivery. The second handler
// belongs to the same component and must then be skipped, so calls stops at 1.
TEST(Messages, ReceiverDestroyingItselfIsSafe) {
    World world;
    auto* o = SceneObject::Create("A");
    auto* m = o->AddComponent<Marker>();
    int calls = 0;
    m->OnMessage("Boom", [&, m](const std::any&) {
        ++calls;
        world.DestroyImmediate(m);
    });
    m->OnMessage("Boom", [&](const std::any&) { ++calls; });
    o->SendMessage("Boom");
    EXPECT_EQ(calls, 1);
}

// An object without a tag of its own reports "Untagged". Searching by tag ignores inactive
// objects, so the camera is no longer found once it is switched off.
TEST(Tags, CompareAndFind) {
    World world;
    auto* player = SceneObject::Create("Player");
    player->setTag("Player");
    auto* cam = SceneObject::Create("Camera");
    cam->setTag("MainCamera");
    EXPECT_TRUE(player->CompareTag("Player"));
    EXPECT_EQ(SceneObject::Create("x")->tag(), "Untagged");
    EXPECT_EQ(world.FindWithTag("MainCamera"), cam);
    cam->SetActive(false);
    EXPECT_EQ(world.FindWithTag("MainCamera"), nullptr);
    EXPECT_EQ(world.FindAllWithTag("Player").size(), 1u);
}

TEST(Layers, BuiltInNamesAndMasks) {
    // The layer table is shared by the whole process, so names left by another test have to be
    // cleared first.
    Layers::Reset();
    EXPECT_EQ(Layers::NameToLayer("Default"), 0);
    EXPECT_EQ(Layers::NameToLayer("Ignore Raycast"), 2);
    EXPECT_EQ(Layers::LayerToName(2), "Ignore Raycast");
    EXPECT_EQ(Layers::NameToLayer("Nope"), -1);
    EXPECT_EQ(Layers::NameToLayer(""), -1) << "unnamed layers are not matched by an empty name";
    EXPECT_EQ(Layers::LayerToName(40), "");
    EXPECT_EQ(Layers::LayerToName(-1), "");

    EXPECT_TRUE(Layers::SetLayerName(8, "Vehicle"));
    // Built-in layers 0 and 2 keep their names, and 32 is past the last layer, 31.
    EXPECT_FALSE(Layers::SetLayerName(0, "Mine"));
    EXPECT_FALSE(Layers::SetLayerName(2, "Mine"));
    EXPECT_FALSE(Layers::SetLayerName(32, "Mine"));
    EXPECT_EQ(Layers::NameToLayer("Vehicle"), 8);

    // Unknown names add no bit: layers 0 and 8 give 1 + 256 = 257. Indexes outside 0 to 31 are
    // reported as not contained.
    LayerMask m = LayerMask::GetMask({"Default", "Vehicle", "Unknown"});
    EXPECT_EQ(m.value, (1u << 0) | (1u << 8));
    EXPECT_TRUE(m.contains(8));
    EXPECT_FALSE(m.contains(2));
    EXPECT_FALSE(m.contains(32));
    EXPECT_FALSE(m.contains(-1));
    EXPECT_TRUE(LayerMask().contains(31)) << "default mask is everything";
}

// The name is set before the world exists, and starting play must drop it while the built-in names
// stay.
TEST(Layers, StartOfPlayRestoresTheBuiltInTable) {
    Layers::SetLayerName(9, "Leftover");
    World world;
    world.BeginPlay();
    EXPECT_EQ(Layers::NameToLayer("Leftover"), -1);
    EXPECT_EQ(Layers::NameToLayer("Default"), 0);
}

TEST(Layers, ObjectLayerOutOfRangeIsRefused) {
    World world;
    auto* o = SceneObject::Create("A");
    // Starting from a valid layer other than 0 shows that a refused value leaves the old one in
    // place and does not reset it.
    o->setLayer(8);
    LogCapture log;
    o->setLayer(32);
    o->setLayer(-3);
    EXPECT_EQ(o->layer(), 8);
    EXPECT_EQ(log.count("out of range"), 2);
}

// No frame is running here, so CreateScene destroys the old scene's objects before it returns.
// Kept survives because its tree was moved to the persistent scene. The additive Overlay leaves
// Track and its car alone, and the count of 2 covers those two scenes, without the persistent one.
TEST(Scenes, NewSceneReplacesTheOldUnlessAdditiveOrPersistent) {
    events().clear();
    World world;
    EXPECT_EQ(world.activeScene().name(), "Untitled");
    EXPECT_EQ(world.activeScene().buildIndex(), -1);
    Ref<SceneObject> old(SceneObject::Create("Old"));
    old->AddComponent<Recorder>("Old", false);
    Ref<SceneObject> kept(SceneObject::Create("Kept"));
    auto* keptChild = Child(kept.get(), "KeptChild");
    world.DontDestroyOnLoad(keptChild); // moves the whole tree from its root
    events().clear();
    EXPECT_EQ(kept->scene(), &world.persistentScene());
    EXPECT_EQ(keptChild->scene(), &world.persistentScene());

    Scene& track = world.CreateScene("Track", 1);
    EXPECT_EQ(&world.activeScene(), &track);
    EXPECT_FALSE(old);
    EXPECT_TRUE(kept);
    EXPECT_EQ(take(), "Old:disable Old:destroy");

    auto* car = SceneObject::Create("Car");
    EXPECT_EQ(car->scene(), &track);
    world.CreateScene("Overlay", 2, true);
    EXPECT_EQ(world.scenes().size(), 2u);
    EXPECT_TRUE(Ref<SceneObject>(car));
    EXPECT_EQ(track.rootObjects(), std::vector<SceneObject*>{car});
}

// Loading from inside OnUpdate must not pull the object out from under its running callback:
// "loaded" is noted after CreateScene returns, and disable and destroy follow later in the same
// step.
TEST(Scenes, LoadDuringAFrameDestroysOldObjectsAtFrameEnd) {
    events().clear();
    World world;
    auto* o = SceneObject::Create("Menu");
    // Passing false keeps the per-frame events out of the list, leaving the lifecycle events and
    // the note.
    auto* r = o->AddComponent<Recorder>("Menu", false);
    Ref<SceneObject> ref(o);
    r->onUpdate = [&world](Recorder& self) {
        self.onUpdate = nullptr;
        world.CreateScene("Track", 1);
        self.note("loaded");
    };
    world.Step(0.02f);
    EXPECT_FALSE(ref);
    EXPECT_EQ(take(), "Menu:create Menu:enable Menu:start Menu:loaded Menu:disable Menu:destroy");
}

} // namespace
} // namespace coretest
