#pragma once
// Threads that share the pieces of one job with the thread that asks for it. The physics step hands
// them its islands: pieces that touch nothing in common, so that the result is the same whichever
// thread takes which piece and however many there are. No game code ever runs on a worker; every
// call into the game stays on the one game thread.
//
// Between jobs the workers spin a little (the internal steps of a frame follow each other closely),
// then sleep until the next job.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace platform {

class WorkerPool {
public:
    /// `threads` counts the calling thread too: 1 (or less) makes no workers and runs every piece on
    /// the caller.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// The caller and the workers.
    int threads() const { return static_cast<int>(workers_.size()) + 1; }

    /// Calls `piece(index, thread)` once for every index in [0, count) and returns when all have
    /// returned. `thread` is 0 on the caller and 1 .. threads() - 1 on the workers, so that a piece
    /// can use scratch memory of its thread. Called from one thread at a time; a piece must not run a
    /// job of the same pool.
    template <class Piece> void run(int count, Piece&& piece) {
        runPieces(count, [](void* p, int index, int thread) { (*static_cast<Piece*>(p))(index, thread); }, &piece);
    }

    /// Wakes the workers that sleep, ahead of jobs that are about to come, so that they are spinning
    /// when the first one does rather than still waking up.
    void prepare();

    /// The threads a job should use on this machine: the cores this process may run on, at most 4
    /// (a battle has few islands large enough to be worth more).
    static int defaultThreads();

private:
    using PieceFn = void (*)(void*, int, int);
    void runPieces(int count, PieceFn fn, void* context);
    void work(int thread);
    /// Takes and runs pieces of job `job` until none is left.
    void drain(uint32_t job, int thread);

    std::vector<std::thread> workers_;
    // What the spinning workers read sits apart from the counters that the pieces' takers write,
    // so that taking a piece does not pull the line from under every waiting thread.
    alignas(64) std::atomic<uint32_t> wake_{0}; // the number of the latest job, for the sleeping workers
    std::atomic<bool> stopping_{false};
    std::atomic<int> count_{0};
    std::atomic<PieceFn> fn_{nullptr};
    std::atomic<void*> context_{nullptr};
    // The job's number in the high half and the next piece to take in the low half, so that a worker
    // that wakes late, after its job ended, takes nothing from the next one.
    alignas(64) std::atomic<uint64_t> next_{0};
    alignas(64) std::atomic<int> done_{0}; // pieces of the current job that have returned
    uint32_t job_ = 0;
};

} // namespace platform
