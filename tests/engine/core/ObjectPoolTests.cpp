// The object pool: blocks of every size handed out aligned and disjoint and taken back in any
// order and from any thread; what one instantiation creates lies together; freed engine objects
// stay caught by the address checker.
#include "engine/core/Core.h"
#include "engine/core/ObjectPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace engine {
namespace {

struct Block {
    unsigned char* p;
    std::size_t bytes;
    unsigned char fill;
    bool lineAligned; ///< from AllocateAligned
};

void Fill(const Block& b) {
    std::memset(b.p, b.fill, b.bytes);
}

void Free(const Block& b) {
    if (b.lineAligned)
        ObjectPool::ReleaseAligned(b.p, b.bytes);
    else
        ObjectPool::Release(b.p, b.bytes);
}

bool Intact(const Block& b) {
    return std::all_of(b.p, b.p + b.bytes, [&](unsigned char v) { return v == b.fill; });
}

// Allocates `count` blocks of mixed sizes (the whole range, and one beyond it), a quarter of them
// line-aligned, each filled with its own byte, checks each alignment, then frees them in a shuffled
// order, checking on the way that no block was written by another's fill. Aligned and plain blocks
// of one size share the chunks, so a freed plain block handed to an aligned request would show.
void Churn(unsigned seed, int count, int rounds) {
    const std::size_t sizes[] = {1, 8, 24, 40, 72, 88, 160, 200, 432, 1000, 1024, 1025, 4096};
    std::mt19937 rng(seed);
    std::vector<Block> live;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < count; ++i) {
            const std::size_t bytes = sizes[rng() % std::size(sizes)];
            const bool lineAligned = rng() % 4 == 0;
            auto* p = static_cast<unsigned char*>(lineAligned ? ObjectPool::AllocateAligned(bytes)
                                                              : ObjectPool::Allocate(bytes));
            const auto address = reinterpret_cast<std::uintptr_t>(p);
            const std::size_t alignment = lineAligned ? ObjectPool::kMaxAlign : bytes % 16 == 0 ? 16 : 8;
            ASSERT_EQ(address % alignment, 0u) << bytes << " bytes" << (lineAligned ? ", line-aligned" : "");
            live.push_back({p, bytes, static_cast<unsigned char>(rng()), lineAligned});
            Fill(live.back());
        }
        std::shuffle(live.begin(), live.end(), rng);
        // Frees most of them (the rest stay over the next round, so fresh and reused blocks mix).
        while (live.size() > static_cast<std::size_t>(count / 4)) {
            ASSERT_TRUE(Intact(live.back())) << live.back().bytes << " bytes overwritten";
            Free(live.back());
            live.pop_back();
        }
    }
    for (const Block& b : live) {
        ASSERT_TRUE(Intact(b));
        Free(b);
    }
}

TEST(ObjectPool, BlocksAreAlignedDisjointAndAllComeBack) {
    const std::size_t liveBefore = ObjectPool::LiveBytes();
    Churn(1, 3000, 6); // ~1 MB a round, ~5 MB in all: chunks filled, emptied and refilled
    EXPECT_EQ(ObjectPool::LiveBytes(), liveBefore);
    // Freed blocks and emptied chunks are used again: more of the same churn needs no more memory
    // (without reuse each churn would take ~20 chunks more).
    const std::size_t chunks = ObjectPool::Chunks();
    for (unsigned seed = 2; seed < 6; ++seed) Churn(seed, 3000, 6);
    EXPECT_EQ(ObjectPool::LiveBytes(), liveBefore);
    EXPECT_LE(ObjectPool::Chunks(), chunks + 4);
}

TEST(ObjectPool, ThreadsAllocateAndFreeAtOnce) {
    const std::size_t liveBefore = ObjectPool::LiveBytes();
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back([t] { Churn(100 + t, 800, 5); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(ObjectPool::LiveBytes(), liveBefore);
}

class Probe : public Behaviour {
public:
    float value = 0;
};

std::ptrdiff_t Distance(const void* a, const void* b) {
    return std::abs(reinterpret_cast<const char*>(a) - reinterpret_cast<const char*>(b));
}

TEST(ObjectPool, AnInstantiationsObjectsAndHandlesLieTogether) {
    World world;
    // Heap traffic between the objects (names, component lists, a mesh-sized buffer) must not
    // push them apart.
    SceneObject* car = SceneObject::Create("Car with a name longer than any small string");
    std::vector<char> vertices(64 << 10);
    car->AddComponent<Probe>();
    SceneObject* wheel = SceneObject::Create("Wheel with a name longer than any small string");
    wheel->transform().SetParent(&car->transform());
    auto* probe = wheel->AddComponent<Probe>();
    EXPECT_LT(Distance(car, wheel), 4096);
    EXPECT_LT(Distance(wheel, probe), 4096);
    EXPECT_LT(Distance(probe, probe->control().get()), 256);
    EXPECT_LT(Distance(car, car->control().get()), 1024);
    // Transforms are aligned to a cache line and still come from the pool, beside their objects.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&wheel->transform()) % ObjectPool::kMaxAlign, 0u);
    EXPECT_LT(Distance(wheel, &wheel->transform()), 1024);
}

TEST(ObjectPool, HandleOfAFreedObjectTestsFalseWhileItsBlockIsReused) {
    World world;
    SceneObject* first = SceneObject::Create("First");
    Ref<SceneObject> old = first;
    Object::DestroyImmediate(first);
    // Enough objects of the same size that the freed block is handed out again.
    std::vector<SceneObject*> others;
    for (int i = 0; i < 2000; ++i) others.push_back(SceneObject::Create("Other"));
    EXPECT_FALSE(old);
    EXPECT_EQ(old.get(), nullptr);
    for (SceneObject* o : others) EXPECT_TRUE(o->alive());
}

#if defined(__SANITIZE_ADDRESS__)
TEST(ObjectPoolDeathTest, UseOfAFreedObjectIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            World world;
            auto* probe = SceneObject::Create("Probe")->AddComponent<Probe>();
            Object::DestroyImmediate(probe);
            SceneObject::Create("Next")->AddComponent<Probe>(); // same size, made right after
            volatile float* v = &probe->value;
            *v = 1.0f;
        },
        "use-after-poison");
}
#endif

} // namespace
} // namespace engine
