#include "engine/core/ObjectPool.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ORVIK_POOL_ASAN 1
#else
#define ORVIK_POOL_ASAN 0
#endif

namespace engine {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
constexpr std::size_t kGrain = 8;
constexpr std::size_t kClasses = ObjectPool::kMaxBlock / kGrain;
/// A chunk that is not the one being filled is offered again once this much of it is free.
constexpr std::size_t kSpareAt = kChunkBytes / 8;

#if ORVIK_POOL_ASAN
// Freed and never-used pool memory is poisoned, and a freed block waits in a quarantine of the
// last kQuarantine frees before it can be handed out again, so a use after free of an engine object
// is still reported even when another object of its size is made right after. Empty chunks go
// straight back to the heap and the pool keeps no plain pointer to a chunk, so the leak checker
// still reports an object that was never destroyed (nothing else reaches its chunk) and nothing
// when every object was.
constexpr std::size_t kQuarantine = 1024;
constexpr std::size_t kKeepEmpty = 0;
constexpr std::uintptr_t kHide = ~std::uintptr_t{0};
void Poison(void* p, std::size_t n) {
    ASAN_POISON_MEMORY_REGION(p, n);
}
void Unpoison(void* p, std::size_t n) {
    ASAN_UNPOISON_MEMORY_REGION(p, n);
}
#else
constexpr std::size_t kQuarantine = 0;
constexpr std::size_t kKeepEmpty = 2;
constexpr std::uintptr_t kHide = 0;
void Poison(void*, std::size_t) {}
void Unpoison(void*, std::size_t) {}
#endif

struct FreeBlock {
    FreeBlock* next;
};

struct Chunk {
    std::size_t live = 0;             ///< blocks handed out
    std::size_t bump = 0;             ///< offset of the first byte never handed out since the last reset
    std::size_t freeBytes = 0;        ///< bytes in the free lists
    std::size_t spareSlot = SIZE_MAX; ///< index in Pool::spare, SIZE_MAX when not listed
    FreeBlock* free[kClasses] = {};
    /// Freed line-aligned blocks, apart from the others so a reuse keeps the alignment.
    FreeBlock* freeAligned[kClasses] = {};
};

constexpr std::size_t kDataStart = (sizeof(Chunk) + 63) / 64 * 64;

struct Pool {
    std::mutex mutex;
    std::uintptr_t current = kHide;    ///< chunk being filled (hidden pointer; kHide = none)
    std::vector<std::uintptr_t> spare; ///< other chunks with room (hidden pointers)
    std::size_t emptySpare = 0;        ///< chunks in `spare` with nothing handed out
    std::size_t chunks = 0;
    std::size_t liveBytes = 0;
    struct Held {
        std::uintptr_t block; ///< hidden pointer
        std::size_t bytes;
        bool aligned;
    };
    Held quarantine[kQuarantine + 1] = {};
    std::size_t held = 0, oldest = 0;
    bool exiting = false; ///< quarantine emptied for the leak check; frees go straight through
};

void FlushQuarantine();

Pool& ThePool() {
    // Never destroyed: objects owned by statics may be freed after every static destructor ran.
    static Pool* pool = [] {
        auto* p = new Pool;
        if (kQuarantine > 0) std::atexit(FlushQuarantine);
        return p;
    }();
    return *pool;
}

std::uintptr_t Hide(Chunk* c) {
    return reinterpret_cast<std::uintptr_t>(c) ^ kHide;
}
Chunk* Show(std::uintptr_t h) {
    return reinterpret_cast<Chunk*>(h ^ kHide);
}
char* Base(Chunk* c) {
    return reinterpret_cast<char*>(c);
}

Chunk* ChunkOf(void* block) {
    return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) & ~(kChunkBytes - 1));
}

void Reset(Chunk* c) {
    for (FreeBlock*& head : c->free) head = nullptr;
    for (FreeBlock*& head : c->freeAligned) head = nullptr;
    c->bump = kDataStart;
    c->freeBytes = 0;
    Poison(Base(c) + kDataStart, kChunkBytes - kDataStart);
}

Chunk* NewChunk(Pool& pool) {
    void* memory = std::aligned_alloc(kChunkBytes, kChunkBytes);
    if (!memory) throw std::bad_alloc();
    ++pool.chunks;
    Chunk* c = new (memory) Chunk;
    Reset(c);
    return c;
}

void FreeChunk(Pool& pool, Chunk* c) {
    --pool.chunks;
    Unpoison(c, kChunkBytes);
    c->~Chunk();
    std::free(c);
}

void List(Pool& pool, Chunk* c) {
    c->spareSlot = pool.spare.size();
    pool.spare.push_back(Hide(c));
}

void Unlist(Pool& pool, Chunk* c) {
    const std::size_t slot = c->spareSlot;
    pool.spare[slot] = pool.spare.back();
    Show(pool.spare[slot])->spareSlot = slot;
    pool.spare.pop_back();
    c->spareSlot = SIZE_MAX;
}

FreeBlock*& FreeList(Chunk* c, std::size_t block, bool aligned) {
    const std::size_t sizeClass = block / kGrain - 1;
    return aligned ? c->freeAligned[sizeClass] : c->free[sizeClass];
}

void* Take(Chunk* c, std::size_t block, std::size_t bytes, bool aligned) {
    FreeBlock*& head = FreeList(c, block, aligned);
    char* p = nullptr;
    if (head) {
        FreeBlock* b = head;
        Unpoison(b, sizeof(FreeBlock));
        head = b->next;
        c->freeBytes -= block;
        p = reinterpret_cast<char*>(b);
    } else {
        std::size_t at = c->bump;
        if (aligned)
            at = (at + ObjectPool::kMaxAlign - 1) & ~(ObjectPool::kMaxAlign - 1);
        else if (block % 16 == 0)
            at = (at + 15) & ~std::size_t{15};
        if (at + block > kChunkBytes) return nullptr;
        c->bump = at + block;
        p = Base(c) + at;
    }
    ++c->live;
    Unpoison(p, bytes);
    return p;
}

std::size_t BlockOf(std::size_t bytes) {
    return bytes == 0 ? kGrain : (bytes + kGrain - 1) / kGrain * kGrain;
}

void* AllocateBlock(std::size_t bytes, bool aligned);
void ReleaseBlock(void* p, std::size_t bytes, bool aligned) noexcept;

} // namespace

void* ObjectPool::Allocate(std::size_t bytes) {
    if (BlockOf(bytes) > kMaxBlock) return ::operator new(bytes);
    return AllocateBlock(bytes, false);
}

void* ObjectPool::AllocateAligned(std::size_t bytes) {
    if (BlockOf(bytes) > kMaxBlock) return ::operator new (bytes, std::align_val_t{kMaxAlign});
    return AllocateBlock(bytes, true);
}

void ObjectPool::Release(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (BlockOf(bytes) > kMaxBlock) return ::operator delete(p);
    ReleaseBlock(p, bytes, false);
}

void ObjectPool::ReleaseAligned(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (BlockOf(bytes) > kMaxBlock) return ::operator delete (p, std::align_val_t{kMaxAlign});
    ReleaseBlock(p, bytes, true);
}

namespace {

void* AllocateBlock(std::size_t bytes, bool aligned) {
    const std::size_t block = BlockOf(bytes);
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    for (;;) {
        if (pool.current != kHide) {
            if (void* p = Take(Show(pool.current), block, bytes, aligned)) {
                pool.liveBytes += block;
                return p;
            }
            // The chunk being filled has no room of this size: it is offered again once enough of
            // it is freed (Release), and filling moves on to a spare chunk or a new one.
            Chunk* full = Show(pool.current);
            if (full->live == 0) {
                Reset(full);
                continue;
            }
        }
        Chunk* next = nullptr;
        if (!pool.spare.empty()) {
            next = Show(pool.spare.back());
            Unlist(pool, next);
            if (next->live == 0) --pool.emptySpare;
        } else {
            next = NewChunk(pool);
        }
        pool.current = Hide(next);
    }
}

// Puts a block back in its chunk's free list (the pool's mutex held).
void Return(Pool& pool, void* p, std::size_t block, bool aligned) {
    Chunk* c = ChunkOf(p);
    Unpoison(p, sizeof(FreeBlock));
    auto* b = static_cast<FreeBlock*>(p);
    FreeBlock*& head = FreeList(c, block, aligned);
    b->next = head;
    head = b;
    Poison(p, block);
    c->freeBytes += block;
    --c->live;

    const bool isCurrent = Hide(c) == pool.current;
    if (c->live == 0) {
        if (isCurrent) {
            if (kKeepEmpty == 0) {
                pool.current = kHide;
                FreeChunk(pool, c);
            } else {
                Reset(c);
            }
        } else if (pool.emptySpare < kKeepEmpty) {
            Reset(c);
            if (c->spareSlot == SIZE_MAX) List(pool, c);
            ++pool.emptySpare;
        } else {
            if (c->spareSlot != SIZE_MAX) Unlist(pool, c);
            FreeChunk(pool, c);
        }
    } else if (!isCurrent && c->spareSlot == SIZE_MAX && c->freeBytes >= kSpareAt) {
        List(pool, c);
    }
}

void FlushQuarantine() {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    pool.exiting = true;
    for (; pool.held > 0; --pool.held) {
        const Pool::Held h = pool.quarantine[pool.oldest];
        pool.oldest = (pool.oldest + 1) % (kQuarantine + 1);
        Return(pool, reinterpret_cast<void*>(h.block ^ kHide), h.bytes, h.aligned);
    }
}

void ReleaseBlock(void* p, std::size_t bytes, bool aligned) noexcept {
    const std::size_t block = BlockOf(bytes);
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    pool.liveBytes -= block;
    if (kQuarantine == 0 || pool.exiting) {
        Return(pool, p, block, aligned);
        return;
    }
    Poison(p, block);
    const std::size_t slot = (pool.oldest + pool.held) % (kQuarantine + 1);
    pool.quarantine[slot] = {reinterpret_cast<std::uintptr_t>(p) ^ kHide, block, aligned};
    if (++pool.held > kQuarantine) {
        const Pool::Held h = pool.quarantine[pool.oldest];
        pool.oldest = (pool.oldest + 1) % (kQuarantine + 1);
        --pool.held;
        Return(pool, reinterpret_cast<void*>(h.block ^ kHide), h.bytes, h.aligned);
    }
}

} // namespace

std::size_t ObjectPool::LiveBytes() {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    return pool.liveBytes;
}

std::size_t ObjectPool::Chunks() {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    return pool.chunks;
}

} // namespace engine
