// The physics backend's heap blocks. It allocates when a pair of bodies begins to touch (the pair's
// algorithm and caches), when an object enters the broadphase (its tree node) and when one of its
// arrays grows, and frees those blocks again when the pair ends or the object goes. A battle does
// that every frame; blocks of the same size class are handed out again from free lists, so that
// steady frames ask the heap for nothing.
//
// The hook is process-wide and set during static initialisation, before the backend allocates
// anything, and never changed: a block must go back to the allocator it came from.
#include "platform/physics/PhysicsWorld.h"

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

namespace platform {

namespace {

// Size classes of 32 bytes to 64 KiB, doubling; larger blocks and stricter alignments go to the heap
// directly. Each block carries a header in front of it that says where it goes back to.
constexpr int kClasses = 12;
constexpr std::size_t kSmallest = 32;
constexpr std::size_t kHeader = 16;
constexpr std::size_t kSlabBytes = 64 * 1024;
constexpr uint32_t kLarge = 0xffffffffu;

struct alignas(16) Header {
    void* raw;      // what the heap handed out, for a large block
    uint32_t sizeClass;
    uint32_t unused;
};
static_assert(sizeof(Header) == kHeader);

struct FreeBlock {
    FreeBlock* next;
};

std::size_t classBytes(int c) { return kSmallest << c; }

class BackendPool {
public:
    void* allocate(std::size_t size, int alignment) {
        if (size == 0) size = 1;
        if (alignment > static_cast<int>(kHeader) || size > classBytes(kClasses - 1)) return large(size, alignment);
        int c = 0;
        while (classBytes(c) < size) ++c;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!free_[c]) refill(c);
        FreeBlock* b = free_[c];
        free_[c] = b->next;
        return b;
    }

    void release(void* p) {
        if (!p) return;
        Header* h = reinterpret_cast<Header*>(static_cast<unsigned char*>(p) - kHeader);
        if (h->sizeClass == kLarge) {
            ::operator delete(h->raw);
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        auto* b = static_cast<FreeBlock*>(p);
        b->next = free_[h->sizeClass];
        free_[h->sizeClass] = b;
    }

    long long heapRequests() const { return requests_.load(std::memory_order_relaxed); }

private:
    // Carves a slab into blocks of one class; slabs stay for the program's life.
    void refill(int c) {
        const std::size_t block = kHeader + classBytes(c);
        const std::size_t count = block >= kSlabBytes ? 1 : kSlabBytes / block;
        auto* slab = static_cast<unsigned char*>(::operator new(block * count));
        requests_.fetch_add(1, std::memory_order_relaxed);
        for (std::size_t i = count; i-- > 0;) {
            auto* h = reinterpret_cast<Header*>(slab + i * block);
            h->raw = nullptr;
            h->sizeClass = static_cast<uint32_t>(c);
            auto* b = reinterpret_cast<FreeBlock*>(slab + i * block + kHeader);
            b->next = free_[c];
            free_[c] = b;
        }
    }

    void* large(std::size_t size, int alignment) {
        const std::size_t align = alignment > static_cast<int>(kHeader) ? static_cast<std::size_t>(alignment) : kHeader;
        void* raw = ::operator new(size + kHeader + align);
        requests_.fetch_add(1, std::memory_order_relaxed);
        const auto at = reinterpret_cast<std::uintptr_t>(raw) + kHeader;
        auto* p = reinterpret_cast<unsigned char*>((at + align - 1) / align * align);
        auto* h = reinterpret_cast<Header*>(p - kHeader);
        h->raw = raw;
        h->sizeClass = kLarge;
        return p;
    }

    std::mutex mutex_;
    FreeBlock* free_[kClasses] = {};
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
