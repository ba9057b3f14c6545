// The worker pool runs every piece of a job exactly once, on the caller or a worker, and returns only
// when all have returned; jobs follow each other closely (as internal steps do) or after the workers
// have gone to sleep.

#include "platform/core/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::WorkerPool;

TEST(WorkerPool, RunsEveryPieceOnceAndWaitsForAll) {
    for (int threads : {1, 2, 4, 9}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        WorkerPool pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        for (int count : {0, 1, 2, 3, 17, 200}) {
            for (int round = 0; round < 50; ++round) {
                std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
                std::atomic<bool> badThread{false};
                pool.run(count, [&](int piece, int thread) {
                    if (thread < 0 || thread >= threads) badThread = true;
                    runs[static_cast<size_t>(piece)].fetch_add(1);
                });
                for (int i = 0; i < count; ++i) ASSERT_EQ(runs[static_cast<size_t>(i)].load(), 1) << "piece " << i;
                ASSERT_FALSE(badThread.load());
            }
        }
    }
}

TEST(WorkerPool, BackToBackJobsOfOtherSizesRunEachPieceOnce) {
    // A worker still looking for pieces of a job that has just ended must take nothing, neither of
    // that job nor of the next, whose size differs.
    WorkerPool pool(4);
    std::vector<std::atomic<int>> runs(64);
    for (int round = 0; round < 20000; ++round) {
        const int count = round % 2 ? 3 : 31 + round % 7;
        for (int i = 0; i < count; ++i) runs[static_cast<size_t>(i)].store(0, std::memory_order_relaxed);
        pool.run(count, [&](int piece, int) { runs[static_cast<size_t>(piece)].fetch_add(1, std::memory_order_relaxed); });
        for (int i = 0; i < count; ++i) ASSERT_EQ(runs[static_cast<size_t>(i)].load(), 1) << "round " << round << ", piece " << i;
    }
}

TEST(WorkerPool, SharesOutSlowPiecesAndWakesSleepingWorkers) {
    WorkerPool pool(4);
    for (int round = 0; round < 3; ++round) {
        // Long enough for the workers to have gone to sleep since the last job.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<std::atomic<int>> byThread(4);
        pool.run(8, [&](int, int thread) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            byThread[static_cast<size_t>(thread)].fetch_add(1);
        });
        int total = 0, used = 0;
        for (auto& n : byThread) {
            total += n.load();
            used += n.load() > 0 ? 1 : 0;
        }
        EXPECT_EQ(total, 8);
        // Eight pieces of 20 ms: the caller cannot have done them all before a worker woke.
        EXPECT_GT(used, 1);
    }
}

TEST(WorkerPool, DefaultThreadsStayWithinReason) {
    const int n = WorkerPool::defaultThreads();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 4);
}

} // namespace
