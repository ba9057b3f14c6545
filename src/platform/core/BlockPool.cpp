#include "platform/core/BlockPool.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform::block_pool {

namespace {

constexpr std::size_t kStep = 16;
constexpr std::size_t kFineLimit = 512;                  // classes 16 bytes apart up to here
constexpr int kFineClasses = kFineLimit / kStep;         // 32
constexpr int kCoarseClasses = 8;                        // 1 to 128 KiB, doubling
constexpr int kClasses = kFineClasses + kCoarseClasses;
constexpr std::size_t kLargest = 128 * 1024;
constexpr std::size_t kSlabBytes = 32 * 1024;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPassThrough = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPassThrough = true;
#else
constexpr bool kPassThrough = false;
#endif
#else
constexpr bool kPassThrough = false;
#endif

int classOf(std::size_t bytes) {
    if (bytes <= kFineLimit) return bytes == 0 ? 0 : static_cast<int>((bytes - 1) / kStep);
    int c = kFineClasses;
    for (std::size_t size = 1024; size < bytes; size *= 2) ++c;
    return c;
}

std::size_t classBytes(int c) { return c < kFineClasses ? (static_cast<std::size_t>(c) + 1) * kStep : 1024u << (c - kFineClasses); }

struct FreeBlock {
    FreeBlock* next;
};

class Pool {
public:
    void* allocate(std::size_t bytes) {
        if (kPassThrough || bytes > kLargest) {
            requests_.fetch_add(1, std::memory_order_relaxed);
            return ::operator new(bytes);
        }
        const int c = classOf(bytes);
        std::lock_guard<std::mutex> lock(mutex_);
        if (!free_[c]) refill(c);
        FreeBlock* b = free_[c];
        free_[c] = b->next;
        return b;
    }

    void release(void* p, std::size_t bytes) noexcept {
        if (!p) return;
        if (kPassThrough || bytes > kLargest) {
            ::operator delete(p, bytes); // sized: the address sanitizer checks it against the request
            return;
        }
        const int c = classOf(bytes);
        std::lock_guard<std::mutex> lock(mutex_);
        auto* b = static_cast<FreeBlock*>(p);
        b->next = free_[c];
        free_[c] = b;
    }

    long long heapRequests() const { return requests_.load(std::memory_order_relaxed); }

private:
    // Carves a slab into blocks of one class, handed out from its start; slabs stay for the
    // program's life.
    void refill(int c) {
        const std::size_t block = classBytes(c);
        const std::size_t count = block >= kSlabBytes ? 1 : kSlabBytes / block;
        auto* slab = static_cast<unsigned char*>(::operator new(block * count));
        requests_.fetch_add(1, std::memory_order_relaxed);
        for (std::size_t i = count; i-- > 0;) {
            auto* b = reinterpret_cast<FreeBlock*>(slab + i * block);
            b->next = free_[c];
            free_[c] = b;
        }
    }

    std::mutex mutex_;
    FreeBlock* free_[kClasses] = {};
    std::atomic<long long> requests_{0};
};

// Made on first use and never destroyed: pooled objects held by static objects may be freed during
// the program's exit.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

} // namespace

void* allocate(std::size_t bytes) { return pool().allocate(bytes); }
void release(void* p, std::size_t bytes) noexcept { pool().release(p, bytes); }
long long heapRequests() { return pool().heapRequests(); }

} // namespace platform::block_pool
