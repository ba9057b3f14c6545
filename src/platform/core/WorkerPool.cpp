#include "platform/core/WorkerPool.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace platform {

namespace {

// About 20 to 100 microseconds of waiting before a thread goes to sleep: longer than the gap between
// two internal steps of a frame, far shorter than the gap between frames.
constexpr int kSpins = 4000;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

constexpr uint64_t kPieceMask = 0xffffffffu;

} // namespace

WorkerPool::WorkerPool(int threads) {
    const int workers = std::max(0, threads - 1);
    workers_.reserve(static_cast<size_t>(workers));
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this, i] { work(i + 1); });
}

WorkerPool::~WorkerPool() {
    stopping_.store(true, std::memory_order_release);
    wake_.fetch_add(1, std::memory_order_release);
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

int WorkerPool::defaultThreads() {
    int cores = 0;
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) cores = CPU_COUNT(&set);
#endif
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, 4);
}

void WorkerPool::prepare() {
    if (workers_.empty()) return;
    // A number without a job: the workers find nothing to take and spin for the next one.
    wake_.store(++job_, std::memory_order_release);
    wake_.notify_all();
}

void WorkerPool::runPieces(int count, PieceFn fn, void* context) {
    if (count <= 0) return;
    if (workers_.empty() || count == 1) {
        for (int i = 0; i < count; ++i) fn(context, i, 0);
        return;
    }
    const uint32_t job = ++job_;
    // Closed first: a worker still in the last job's pieces then fails to take one, whatever count
    // it reads; the new job's pieces open only once its count and function are in place.
    next_.store(static_cast<uint64_t>(job) << 32 | kPieceMask, std::memory_order_seq_cst);
    fn_.store(fn, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    count_.store(count, std::memory_order_release);
    next_.store(static_cast<uint64_t>(job) << 32, std::memory_order_release);
    wake_.store(job, std::memory_order_release);
    wake_.notify_all();

    drain(job, 0);
    for (int spins = 0;;) {
        const int done = done_.load(std::memory_order_acquire);
        if (done == count) break;
        if (++spins < kSpins) relax();
        else done_.wait(done, std::memory_order_acquire);
    }
}

void WorkerPool::drain(uint32_t job, int thread) {
    uint64_t next = next_.load(std::memory_order_acquire);
    for (;;) {
        if (static_cast<uint32_t>(next >> 32) != job) return; // a later job has begun
        // Unsigned, so that a closed job's piece number is past any count.
        const auto piece = static_cast<uint32_t>(next & kPieceMask);
        // Read after the piece number: a count newer than it comes with the closing of its job.
        const int count = count_.load(std::memory_order_acquire);
        if (piece >= static_cast<uint32_t>(count)) return;
        if (!next_.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        fn_.load(std::memory_order_relaxed)(context_.load(std::memory_order_relaxed), static_cast<int>(piece), thread);
        if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) done_.notify_all();
        next = next_.load(std::memory_order_acquire);
    }
}

void WorkerPool::work(int thread) {
    uint32_t seen = 0;
    for (;;) {
        uint32_t job = wake_.load(std::memory_order_acquire);
        for (int spins = 0; job == seen; job = wake_.load(std::memory_order_acquire)) {
            if (++spins < kSpins) relax();
            else wake_.wait(seen, std::memory_order_acquire);
        }
        if (stopping_.load(std::memory_order_acquire)) return;
        seen = job;
        drain(job, thread);
    }
}

} // namespace platform
