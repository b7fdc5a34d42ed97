#pragma once
// Where engine objects and their handles' shared blocks live.
//
// A frame walks a car's scene objects, its components and their handles one pointer hop after
// another. From the general heap those blocks land wherever the allocator has room, between the
// meshes, strings and temporaries made while the car was put together, so nearly every hop is a
// cache line of its own far from the last. Engine objects are instead taken from chunks of their
// own, handed out in creation order: what one instantiation makes (object, its handle block, its
// components, theirs) sits side by side, and a frame touches fewer, denser lines.
//
// Blocks are sized by 8 bytes up to kMaxBlock; larger requests go to the general heap. A freed
// block is reused by the next request of its size from the same chunk; a chunk whose blocks are all
// free starts over from its beginning. Safe to call from any thread.
#include <cstddef>
#include <new>

namespace engine {

class ObjectPool {
public:
    static constexpr std::size_t kMaxBlock = 1024;

    /// The largest alignment the pool serves (a cache line); stricter requests go to the heap.
    static constexpr std::size_t kMaxAlign = 64;

    /// `bytes` of storage aligned to 16 when `bytes` is a multiple of 16, to 8 otherwise (an object
    /// of such a size cannot need more). Never null; throws std::bad_alloc when memory runs out.
    static void* Allocate(std::size_t bytes);
    /// Gives back what Allocate(bytes) returned; `bytes` must be the same figure.
    static void Release(void* block, std::size_t bytes) noexcept;
    /// `bytes` of storage aligned to kMaxAlign, for types aligned to a cache line (up to kMaxAlign),
    /// taken from the same chunks as everything else so such an object still sits beside what was
    /// made with it. Give it back with ReleaseAligned.
    static void* AllocateAligned(std::size_t bytes);
    static void ReleaseAligned(void* block, std::size_t bytes) noexcept;

    /// Bytes handed out and not yet given back (blocks larger than kMaxBlock not counted), and the
    /// chunks currently held; for tests and diagnostics.
    static std::size_t LiveBytes();
    static std::size_t Chunks();
};

/// Standard allocator over ObjectPool, for the shared blocks of engine handles.
template <class T> struct ObjectPoolAllocator {
    using value_type = T;
    ObjectPoolAllocator() = default;
    template <class U> ObjectPoolAllocator(const ObjectPoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= 16, "pool blocks are aligned to at most 16 bytes");
        return static_cast<T*>(ObjectPool::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { ObjectPool::Release(p, n * sizeof(T)); }
    template <class U> bool operator==(const ObjectPoolAllocator<U>&) const noexcept { return true; }
};

} // namespace engine
