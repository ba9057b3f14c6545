// The physics backend's memory: blocks of every size and alignment the backend asks for are usable
// and come back for reuse from the block pool, so that pairs beginning and ending frame after frame
// cost the heap nothing once the pool has grown. (A build with the address sanitizer takes every
// block from the heap.)

#include "platform/core/BlockPool.h"
#include "platform/physics/PhysicsTestSupport.h"

#include <bullet/LinearMath/btAlignedAllocator.h>

#include <cstdint>
#include <cstring>

using namespace platform;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

long long heapRequests() { return physicsBackendHeapRequests() + block_pool::heapRequests(); }

TEST(BackendMemory, BlocksOfEverySizeAndAlignmentAreUsableAndSmallOnesAreReused) {
    struct Case { size_t size; int alignment; };
    const Case cases[] = {{1, 16}, {16, 16}, {33, 16}, {1000, 16}, {65536, 16}, {65537, 16}, {1 << 20, 16}, {200, 64}, {8, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes at " + std::to_string(c.alignment));
        void* p = btAlignedAlloc(c.size, c.alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % static_cast<std::uintptr_t>(c.alignment), 0u);
        std::memset(p, 0xab, c.size);
        btAlignedFree(p);
        if (kPooled && c.size <= 65536 && c.alignment <= 16) {
            const long long before = heapRequests();
            void* again = btAlignedAlloc(c.size, c.alignment);
            EXPECT_EQ(again, p);
            EXPECT_EQ(heapRequests(), before);
            btAlignedFree(again);
        }
    }
    btAlignedFree(nullptr);
}

class BackendMemoryWorld : public testing_support::PhysicsFixture {};

TEST_F(BackendMemoryWorld, PairsThatBeginAndEndAgainAskTheHeapForNothingMore) {
    // Two compound bodies (the kind whose pairs make caches of their own) are put together and apart
    // again; the second and later rounds find every block in the pool. Enough rounds that blocks not
    // handed out again would use up the pool's slabs.
    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "A", "components": [{"type": "Rigidbody", "Is_Kinematic": true}, {"type": "Physics_Probe"}],
         "children": [{"name": "A1", "components": [{"type": "BoxCollider"}]},
                      {"name": "A2", "position": [0, 1, 0], "components": [{"type": "BoxCollider"}]}]},
        {"name": "B", "position": [10, 0, 0], "components": [{"type": "Rigidbody", "Use_Gravity": false}],
         "children": [{"name": "B1", "components": [{"type": "SphereCollider"}]},
                      {"name": "B2", "position": [0, 1, 0], "components": [{"type": "BoxCollider"}]}]}]})"));
    auto round = [&] {
        object("B").transform().setPosition(Vec3(0.9f, 0, 0));
        get<Rigidbody>("B").setVelocity(Vec3(0.0f));
        steps(3);
        object("B").transform().setPosition(Vec3(10, 0, 0));
        steps(3);
    };
    round();
    round();
    const long long before = heapRequests();
    for (int i = 0; i < 400; ++i) round();
    if (kPooled) {
        EXPECT_EQ(heapRequests(), before);
    }
    EXPECT_GE(get<testing_support::Physics_Probe>("A").count("enter:B"), 402); // every round touched
}

} // namespace
