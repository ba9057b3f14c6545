#include "platform/core/BlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace bp = platform::block_pool;

// Blocks of every size up to past the largest class: aligned, as large as asked (filling each whole
// disturbs none of the others), and a size class's freed blocks serve later requests without the heap.
TEST(BlockPool, BlocksHoldTheirSizeAndComeBackWithoutTheHeap) {
    struct Taken {
        unsigned char* p;
        std::size_t n;
        unsigned char fill;
    };
    std::vector<Taken> taken;
    std::vector<std::size_t> sizes;
    for (std::size_t n = 1; n <= 9000; n += (n < 600 ? 1 : 97)) sizes.push_back(n);
    for (std::size_t n : {16383u, 65536u, 65552u, 131072u, 131073u, 300000u}) sizes.push_back(n);
    int k = 0;
    for (std::size_t n : sizes) {
        for (int copy = 0; copy < 3; ++copy) {
            auto* p = static_cast<unsigned char*>(bp::allocate(n));
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << n;
            const auto fill = static_cast<unsigned char>(++k);
            std::memset(p, fill, n);
            taken.push_back({p, n, fill});
        }
    }
    for (const Taken& t : taken)
        for (std::size_t i = 0; i < t.n; ++i) ASSERT_EQ(t.p[i], t.fill) << "a block of " << t.n << " bytes was overwritten";
    for (const Taken& t : taken) bp::release(t.p, t.n);

    // Steady use: the same sizes again and again ask the heap for nothing more.
    const std::size_t steady[] = {24, 104, 312, 544, 900, 1476, 4100, 65552};
    for (std::size_t n : steady) bp::release(bp::allocate(n), n);
    [[maybe_unused]] const long long before = bp::heapRequests();
    for (int round = 0; round < 100; ++round) {
        void* held[std::size(steady)];
        for (std::size_t i = 0; i < std::size(steady); ++i) held[i] = bp::allocate(steady[i]);
        for (std::size_t i = 0; i < std::size(steady); ++i) bp::release(held[i], steady[i]);
    }
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(bp::heapRequests(), before);
#endif
    bp::release(nullptr, 16); // nothing to give back
}
