// Cached world placement: a read after any change must give exactly what a read from scratch gives.
// "From scratch" is a twin hierarchy built and changed the same way but never read before.
#include "engine/core/Core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace engine {
namespace {

struct Placement {
    Vector3 position;
    Quaternion rotation;
    Vector3 lossyScale;
    Matrix4x4 localToWorld;
    Matrix4x4 worldToLocal;
    Vector3 forward;
};

Placement Read(const Transform& t) {
    return {t.position(),           t.rotation(),           t.lossyScale(),
            t.localToWorldMatrix(), t.worldToLocalMatrix(), t.forward()};
}

template <class T> bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

void ExpectSameBits(const Placement& cached, const Placement& fresh, const std::string& who) {
    EXPECT_TRUE(SameBits(cached.position, fresh.position)) << who << " position";
    EXPECT_TRUE(SameBits(cached.rotation, fresh.rotation)) << who << " rotation";
    EXPECT_TRUE(SameBits(cached.lossyScale, fresh.lossyScale)) << who << " lossyScale";
    EXPECT_TRUE(SameBits(cached.localToWorld, fresh.localToWorld)) << who << " localToWorldMatrix";
    EXPECT_TRUE(SameBits(cached.worldToLocal, fresh.worldToLocal)) << who << " worldToLocalMatrix";
    EXPECT_TRUE(SameBits(cached.forward, fresh.forward)) << who << " forward";
}

// root (scaled, turned) > mid > leaf > tip, and a second turned root "other" with a child.
struct Tree {
    Transform& root = make("root", nullptr, {1, 2, 3}, Quaternion::Euler(10, 40, -20), {2, 2, 2});
    Transform& mid = make("mid", &root, {0, 1, 0}, Quaternion::Euler(0, 90, 0), {1, 3, 0.5f});
    Transform& leaf = make("leaf", &mid, {0.5f, -1, 2}, Quaternion::Euler(30, 0, 15), {1, 1, 1});
    Transform& tip = make("tip", &leaf, {0.1f, 0.2f, 0.3f}, Quaternion::Euler(-5, 7, 3), {0.5f, 1, 2});
    Transform& other = make("other", nullptr, {-3, 0, 8}, Quaternion::Euler(0, -70, 5), {1, 0.5f, 1});
    Transform& otherChild = make("otherChild", &other, {2, 0, 0}, Quaternion::Euler(45, 0, 0), {1, 1, 1});

    std::vector<Transform*> all() { return {&root, &mid, &leaf, &tip, &other, &otherChild}; }

    static Transform& make(const char* name, Transform* parent, Vector3 p, Quaternion q, Vector3 s) {
        Transform& t = SceneObject::Create(name)->transform();
        t.SetParent(parent, false);
        t.setLocalPosition(p);
        t.setLocalRotation(q);
        t.setLocalScale(s);
        return t;
    }
};

struct Change {
    const char* name;
    std::function<void(Tree&)> apply;
};

const Change kChanges[] = {
    {"RootMoves",
     [](Tree& t) {
         t.root.setLocalPosition({4, -5, 6});
     }},
    {"RootTurns", [](Tree& t) { t.root.setLocalRotation(Quaternion::Euler(-33, 12, 80)); }},
    {"RootScales",
     [](Tree& t) {
         t.root.setLocalScale({1, 2, 3});
     }},
    {"MidSetsWorldPlacement",
     [](Tree& t) {
         t.mid.SetPositionAndRotation({7, 1, -2}, Quaternion::Euler(5, 15, 25));
     }},
    {"LeafMovesAloneParentsStay",
     [](Tree& t) {
         t.leaf.Translate({0.3f, 0, -1});
     }},
    {"MidReparentedKeepingWorld", [](Tree& t) { t.mid.SetParent(&t.otherChild, true); }},
    {"MidReparentedKeepingLocal", [](Tree& t) { t.mid.SetParent(&t.otherChild, false); }},
    {"LeafBecomesRootKeepingLocal", [](Tree& t) { t.leaf.SetParent(nullptr, false); }},
    {"MidDetachesChildren", [](Tree& t) { t.mid.DetachChildren(); }},
    {"SiblingOrderChanges",
     [](Tree& t) {
         t.otherChild.SetParent(&t.root, false);
         t.otherChild.SetSiblingIndex(0);
     }},
    {"RefusedNonFiniteValues",
     [](Tree& t) {
         LogCapture quiet;
         t.root.setLocalPosition({std::nanf(""), 0, 0});
         t.mid.setRotation({0, kInfinity, 0, 1});
     }},
};

void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

class CachedReads : public ::testing::TestWithParam<Change> {};

TEST_P(CachedReads, MatchReadsFromScratchBitForBit) {
    World world;
    Tree warm, cold;
    for (Transform* t : warm.all()) Read(*t); // every cache filled
    GetParam().apply(warm);
    GetParam().apply(cold);
    const std::vector<Transform*> w = warm.all(), c = cold.all();
    for (size_t i = 0; i < w.size(); ++i)
        ExpectSameBits(Read(*w[i]), Read(*c[i]), w[i]->sceneObject().name());
}

// Only the deepest transforms read: their ancestors hold no values of their own, and a move must
// still reach the caches below them, also on a second change right after.
TEST_P(CachedReads, MatchAfterReadsOfTheDeepestOnly) {
    World world;
    Tree warm, cold;
    // Position and rotation walk the chain without caching anything on the way.
    auto readDeepest = [&] {
        (void)warm.tip.position();
        (void)warm.tip.rotation();
        (void)warm.otherChild.position();
    };
    readDeepest();
    GetParam().apply(warm);
    readDeepest();
    GetParam().apply(warm);
    GetParam().apply(cold);
    GetParam().apply(cold);
    const std::vector<Transform*> w = warm.all(), c = cold.all();
    for (size_t i = 0; i < w.size(); ++i)
        ExpectSameBits(Read(*w[i]), Read(*c[i]), w[i]->sceneObject().name());
}

INSTANTIATE_TEST_SUITE_P(Changes, CachedReads, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Long runs of mixed changes with reads of a few values in between, so that caches hold some values
// and not others, go stale through an ancestor several links up, and are refilled between two
// changes of the same chain. After every change the values read (a different handful each time)
// must equal those of a twin built from scratch by the same changes and read only then; and each
// transform's hasChanged, cleared now and then, must say whether it or anything on its chain has
// changed since (counted by the versions, which every accepted change moves).
const Change kSequenceSteps[] = {
    {"root moves",
     [](Tree& t) {
         t.root.setLocalPosition({4, -5, 6});
     }},
    {"root turns",
     [](Tree& t) {
         t.root.Rotate({3, -20, 7});
     }},
    {"root scales",
     [](Tree& t) {
         t.root.setLocalScale({1, 2, 3});
     }},
    {"mid sets its world pose",
     [](Tree& t) {
         t.mid.SetPositionAndRotation({7, 1, -2}, Quaternion::Euler(5, 15, 25));
     }},
    {"leaf translates",
     [](Tree& t) {
         t.leaf.Translate({0.3f, 0, -1});
     }},
    {"tip turns", [](Tree& t) { t.tip.setLocalRotation(Quaternion::Euler(40, -10, 5)); }},
    {"tip sets its world position",
     [](Tree& t) {
         t.tip.setPosition({1, 1, 1});
     }},
    {"leaf sets its world rotation", [](Tree& t) { t.leaf.setRotation(Quaternion::Euler(-30, 60, 0)); }},
    {"mid scales",
     [](Tree& t) {
         t.mid.setLocalScale({0.5f, 1, 2});
     }},
    {"other moves",
     [](Tree& t) {
         t.other.setLocalPosition({-1, 3, 2});
     }},
    {"other child scales",
     [](Tree& t) {
         t.otherChild.setLocalScale({2, 1, 1});
     }},
    {"mid goes under other child keeping world", [](Tree& t) { t.mid.SetParent(&t.otherChild, true); }},
    {"mid goes under root keeping local", [](Tree& t) { t.mid.SetParent(&t.root, false); }},
    {"leaf becomes a root", [](Tree& t) { t.leaf.SetParent(nullptr, false); }},
    {"leaf goes under mid keeping world", [](Tree& t) { t.leaf.SetParent(&t.mid, true); }},
    {"other goes under tip keeping world", [](Tree& t) { t.other.SetParent(&t.tip, true); }},
    {"other becomes a root keeping world", [](Tree& t) { t.other.SetParent(nullptr, true); }},
    {"refused values",
     [](Tree& t) {
         LogCapture quiet;
         t.root.setLocalPosition({std::nanf(""), 0, 0});
         t.mid.setRotation({0, kInfinity, 0, 1});
     }},
};

TEST(CachedReads, StayExactThroughLongRunsOfMixedChanges) {
    World world;
    Tree warm;
    const std::vector<Transform*> w = warm.all();
    const size_t n = w.size();
    uint32_t seed = 12345;
    auto next = [&](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    std::vector<const Change*> done;
    // Per transform: the versions of every transform when its hasChanged was last cleared.
    std::vector<std::vector<uint32_t>> clearedAt(n);
    auto versions = [&] {
        std::vector<uint32_t> v;
        for (Transform* t : w) v.push_back(t->version());
        return v;
    };
    for (size_t i = 0; i < n; ++i) {
        w[i]->setHasChanged(false);
        clearedAt[i] = versions();
    }
    int compared = 0;
    for (int step = 0; step < 120; ++step) {
        const Change& change = kSequenceSteps[next(std::size(kSequenceSteps))];
        change.apply(warm);
        done.push_back(&change);
        Tree cold;
        for (const Change* c : done) c->apply(cold);
        const std::vector<Transform*> c = cold.all();
        const std::string when = "after step " + std::to_string(step) + " (" + change.name + ") ";
        for (int r = 0, reads = 1 + static_cast<int>(next(5)); r < reads; ++r) {
            const size_t i = next(static_cast<uint32_t>(n));
            const std::string who = when + w[i]->sceneObject().name();
            switch (next(6)) {
            case 0:
                EXPECT_TRUE(SameBits(w[i]->position(), c[i]->position())) << who << " position";
                break;
            case 1:
                EXPECT_TRUE(SameBits(w[i]->rotation(), c[i]->rotation())) << who << " rotation";
                break;
            case 2:
                EXPECT_TRUE(SameBits(w[i]->lossyScale(), c[i]->lossyScale())) << who << " lossyScale";
                break;
            case 3:
                EXPECT_TRUE(SameBits(w[i]->localToWorldMatrix(), c[i]->localToWorldMatrix()))
                    << who << " localToWorldMatrix";
                break;
            case 4:
                EXPECT_TRUE(SameBits(w[i]->worldToLocalMatrix(), c[i]->worldToLocalMatrix()))
                    << who << " worldToLocalMatrix";
                break;
            default:
                EXPECT_TRUE(SameBits(w[i]->forward(), c[i]->forward())) << who << " forward";
                break;
            }
            ++compared;
        }
        const std::vector<uint32_t> now = versions();
        for (size_t i = 0; i < n; ++i) {
            bool expected = false;
            for (const Transform* a = w[i]; a; a = a->parent()) {
                const size_t k = static_cast<size_t>(std::find(w.begin(), w.end(), a) - w.begin());
                expected = expected || now[k] != clearedAt[i][k];
            }
            EXPECT_EQ(w[i]->hasChanged(), expected) << when << w[i]->sceneObject().name() << " hasChanged";
        }
        if (next(3) == 0) {
            const size_t i = next(static_cast<uint32_t>(n));
            w[i]->setHasChanged(false);
            clearedAt[i] = now;
        }
    }
    EXPECT_GT(compared, 200);
}

// Recorded drives replay bit for bit only if world values keep their arithmetic: composed from the
// transform outward through each ancestor, never from an ancestor's own world values.
TEST(CachedWorldValues, ComposeFromTheTransformOutward) {
    World world;
    Tree tree;
    for (Transform* t : tree.all()) Read(*t);
    tree.root.setLocalRotation(Quaternion::Euler(-33, 12, 80));
    for (Transform* t : tree.all()) {
        Vector3 p = t->localPosition();
        Quaternion q = t->localRotation();
        for (const Transform* a = t->parent(); a; a = a->parent()) {
            p = a->localPosition() + a->localRotation() * Vector3::Scale(a->localScale(), p);
            q = a->localRotation() * q;
        }
        EXPECT_TRUE(SameBits(t->position(), p)) << t->sceneObject().name();
        EXPECT_TRUE(SameBits(t->rotation(), q)) << t->sceneObject().name();
    }
}

TEST(CachedWorldValues, WorldSettersUnderAMovedParentLandWhereAsked) {
    World world;
    Tree tree;
    for (Transform* t : tree.all()) Read(*t);
    tree.root.setLocalRotation(Quaternion::Euler(0, 120, 30));
    tree.root.setLocalPosition({-6, 2, 1});
    const Vector3 p{3, 4, 5};
    const Quaternion q = Quaternion::Euler(20, 200, -10);
    tree.leaf.setPosition(p);
    tree.leaf.setRotation(q);
    const Vector3 at = tree.leaf.position();
    EXPECT_NEAR(Vector3::Distance(at, p), 0.0f, 1e-4f);
    EXPECT_LT(Quaternion::Angle(tree.leaf.rotation(), q), 0.01f);
}

// Transforms that held cached values and then left their parent (destroyed, re-parented) are no
// longer reached from it: moving the old parent afterwards touches nothing freed (ASan) and the
// re-parented subtree follows its new parent only.
TEST(CachedWorldValues, LeavingTheParentAfterReadsIsSafe) {
    World world;
    Tree tree;
    for (Transform* t : tree.all()) Read(*t);
    Object::DestroyImmediate(&tree.tip.sceneObject());
    tree.mid.SetParent(&tree.other, false);
    (void)tree.leaf.position();
    tree.root.setLocalPosition({9, 9, 9});
    tree.other.setLocalPosition({-1, 0, 0});
    const Vector3 expected = tree.other.TransformPoint(tree.mid.localPosition());
    EXPECT_TRUE(SameBits(tree.mid.position(), expected));
    Object::DestroyImmediate(&tree.mid.sceneObject());
    tree.other.setLocalPosition({-2, 0, 0});
    EXPECT_EQ(tree.other.childCount(), 1);
}

// Destroys its parent from its own OnDestroy: the world then leaves it (and its children) as a root
// while it finishes dying, and reads in between must see the new placement.
class OrphansItself : public Behaviour {
public:
    std::function<void(Transform&)> whenOrphaned;
    void OnDestroy() override {
        Transform& t = transform();
        Read(t);
        for (Transform* c : t.children()) Read(*c);
        // Its parent's immediate destroy waits for this callback, so the child leaves it itself.
        t.SetParent(nullptr);
        whenOrphaned(t);
    }
};

TEST(CachedWorldValues, ChildOrphanedWhileDyingSeesItsNewPlacement) {
    World world;
    Tree tree;
    bool checked = false;
    tree.leaf.sceneObject().AddComponent<OrphansItself>()->whenOrphaned = [&](Transform& leaf) {
        checked = true;
        ASSERT_EQ(leaf.parent(), nullptr);
        ASSERT_EQ(leaf.childCount(), 1);
        Transform& tip = *leaf.GetChild(0);
        const Placement leafCached = Read(leaf), tipCached = Read(tip);
        EXPECT_TRUE(SameBits(leafCached.position, leaf.localPosition()));
        EXPECT_TRUE(SameBits(leafCached.rotation, leaf.localRotation()));
        EXPECT_TRUE(SameBits(tipCached.position, leaf.TransformPoint(tip.localPosition())));
        EXPECT_TRUE(SameBits(tipCached.rotation, leaf.localRotation() * tip.localRotation()));
    };
    Object::DestroyImmediate(&tree.leaf.sceneObject());
    EXPECT_TRUE(checked);
}

} // namespace
} // namespace engine
