#pragma once
// Blocks of memory for what a battle makes and removes in every frame: objects, components, routine
// frames, the physics layer's records and small working lists. Freed blocks go on a free list of
// their size class and are handed out again, so that steady frames ask the heap for nothing. The
// objects themselves are made and destroyed as before; only where their bytes come from changes.
//
// A block goes back with the size it was asked for (sized delete, an allocator's deallocate).
// Classes are 16 bytes apart up to 512 bytes, then 1 KiB to 128 KiB, doubling; larger blocks come
// from the heap directly, and so does every block in a build with the address sanitizer, which then
// sees each object's own lifetime and checks the size each block goes back with.

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace platform {

namespace block_pool {
void* allocate(std::size_t bytes);
void release(void* p, std::size_t bytes) noexcept;
/// How often the pool has gone to the heap for a slab or a large block, for benchmarks.
long long heapRequests();
} // namespace block_pool

/// Gives a class (and every class derived from it) pooled storage.
#define PLATFORM_POOLED_STORAGE                                                                             \
    static void* operator new(std::size_t n) { return ::platform::block_pool::allocate(n); }               \
    static void operator delete(void* p, std::size_t n) noexcept { ::platform::block_pool::release(p, n); } \
    static void* operator new(std::size_t n, std::align_val_t a) { return ::operator new(n, a); }          \
    static void operator delete(void* p, std::size_t n, std::align_val_t a) noexcept { ::operator delete(p, n, a); }

/// A standard allocator over the pool, for containers that are made and dropped with their owner.
template <class T> struct PoolAllocator {
    using value_type = T;
    PoolAllocator() noexcept = default;
    template <class U> PoolAllocator(const PoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= alignof(std::max_align_t), "the pool's blocks are 16-byte aligned");
        return static_cast<T*>(block_pool::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { block_pool::release(p, n * sizeof(T)); }
    template <class U> bool operator==(const PoolAllocator<U>&) const noexcept { return true; }
};

/// A list whose storage comes from the pool.
template <class T> using PooledVector = std::vector<T, PoolAllocator<T>>;

/// A text whose storage comes from the pool, for the text fields of what a battle makes in every
/// frame (an effect's sound, a shell's effect templates): longer than a string holds in place, each
/// copy of them would otherwise ask the heap.
using PooledString = std::basic_string<char, std::char_traits<char>, PoolAllocator<char>>;

} // namespace platform
