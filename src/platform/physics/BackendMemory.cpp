// The physics backend's heap blocks. It allocates when a pair of bodies begins to touch (the pair's
// algorithm and caches), when an object enters the broadphase (its tree node) and when one of its
// arrays grows, and frees those blocks again when the pair ends or the object goes. A battle does
// that every frame; the blocks come from the platform's block pool, which hands freed blocks of the
// same size class out again, so that steady frames ask the heap for nothing.
//
// The hook is process-wide and set during static initialisation, before the backend allocates
// anything, and never changed: a block must go back to the allocator it came from.
#include "platform/core/BlockPool.h"
#include "platform/physics/PhysicsWorld.h"

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace platform {

namespace {

// The backend frees a block without its size, so each block carries a header in front of it that
// says how large it was, or, for a stricter alignment than the pool's, where the heap's block starts.
constexpr std::size_t kHeader = 16;
constexpr uint32_t kAligned = 0xffffffffu;

struct alignas(16) Header {
    void* raw;      // what the heap handed out, for an aligned block
    uint32_t bytes; // header and block, as asked of the pool
    uint32_t unused;
};
static_assert(sizeof(Header) == kHeader);

class BackendPool {
public:
    void* allocate(std::size_t size, int alignment) {
        if (size == 0) size = 1;
        if (alignment > static_cast<int>(kHeader) || size + kHeader >= kAligned) return aligned(size, alignment);
        auto* h = static_cast<Header*>(block_pool::allocate(size + kHeader));
        h->raw = nullptr;
        h->bytes = static_cast<uint32_t>(size + kHeader);
        return reinterpret_cast<unsigned char*>(h) + kHeader;
    }

    void release(void* p) {
        if (!p) return;
        Header* h = reinterpret_cast<Header*>(static_cast<unsigned char*>(p) - kHeader);
        if (h->bytes == kAligned) ::operator delete(h->raw);
        else block_pool::release(h, h->bytes);
    }

    long long heapRequests() const { return requests_.load(std::memory_order_relaxed); }

private:
    void* aligned(std::size_t size, int alignment) {
        const std::size_t align = alignment > static_cast<int>(kHeader) ? static_cast<std::size_t>(alignment) : kHeader;
        void* raw = ::operator new(size + kHeader + align);
        requests_.fetch_add(1, std::memory_order_relaxed);
        const auto at = reinterpret_cast<std::uintptr_t>(raw) + kHeader;
        auto* p = reinterpret_cast<unsigned char*>((at + align - 1) / align * align);
        auto* h = reinterpret_cast<Header*>(p - kHeader);
        h->raw = raw;
        h->bytes = kAligned;
        return p;
    }

    std::atomic<long long> requests_{0};
};

// Made on first use and never destroyed: backend objects held by other static objects may be freed
// during the program's exit.
BackendPool& pool() {
    static BackendPool* p = new BackendPool;
    return *p;
}

void* backendAllocate(std::size_t size, int alignment) { return pool().allocate(size, alignment); }
void backendRelease(void* p) { pool().release(p); }

bool gInstalled = false;

struct InstallBackendPool {
    InstallBackendPool() {
        btAlignedAllocSetCustomAligned(&backendAllocate, &backendRelease);
        gInstalled = true;
    }
};
// Before the program's other static objects, any of which might make a backend object.
__attribute__((init_priority(101))) const InstallBackendPool installed;


} // namespace

long long physicsBackendHeapRequests() { return pool().heapRequests(); }

namespace physics_detail {
bool backendPoolInstalled() { return gInstalled; }
} // namespace physics_detail

} // namespace platform
