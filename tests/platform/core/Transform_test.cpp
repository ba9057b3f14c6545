#include "support/HeadlessFixture.h"

#include "platform/core/Component.h"

#include <glm/gtc/matrix_transform.hpp>

#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace platform;

namespace {

class Transforms : public testing_support::HeadlessFixture {};

// The world pose worked out from scratch, the way an update does, with nothing kept between reads.
Mat4 freshWorld(const Transform& t) {
    const Mat4 local = glm::translate(Mat4(1.0f), t.localPosition()) * glm::mat4_cast(t.localRotation()) *
                       glm::scale(Mat4(1.0f), t.localScale());
    const Transform* p = t.parent();
    return p ? freshWorld(*p) * local : local;
}

Quat freshRotation(const Transform& t) {
    const Transform* p = t.parent();
    return p ? glm::normalize(freshRotation(*p) * t.localRotation()) : t.localRotation();
}

// An update keeps the local matrix until the local pose is written, and works a child's world rotation
// out only when it is asked for. Through every kind of write, at any level of the chains, read in any
// order, what the transforms give must be the bits worked out from scratch.
TEST_F(Transforms, KeptMatricesAndRotationsAreWhatAFreshUpdateGives) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> any(-2.0f, 2.0f), size(0.5f, 2.0f);
    auto vec = [&] { return Vec3(any(rng), any(rng), any(rng)); };
    auto quat = [&] { return glm::normalize(Quat(any(rng), any(rng), any(rng), any(rng))); };
    auto scale = [&] {
        const auto one = [&] { return rng() % 4 == 0 ? -size(rng) : size(rng); };
        return Vec3(one(), one(), one());
    };
    std::vector<Transform*> all;
    for (int i = 0; i < 8; ++i) {
        Transform& t = scene().createObject("O" + std::to_string(i)).transform();
        if (i > 0 && rng() % 4 != 0) t.setParent(all[rng() % all.size()], false);
        t.setLocalPose(vec(), quat());
        all.push_back(&t);
    }
    auto pick = [&]() -> Transform& { return *all[rng() % all.size()]; };
    const std::function<void(Transform&)> writes[] = {
        [&](Transform& t) { t.setLocalPosition(vec()); },
        [&](Transform& t) { t.setLocalRotation(quat()); },
        [&](Transform& t) { t.setLocalScale(scale()); },
        [&](Transform& t) { t.setLocalPose(vec(), quat()); },
        [&](Transform& t) { t.setPosition(vec()); },
        [&](Transform& t) { t.setRotation(quat()); },
        [&](Transform& t) { t.setPose(vec(), quat()); },
        [&](Transform& t) { t.setPoseFromPhysics(vec(), quat()); },
        [&](Transform& t) { t.setParent(rng() % 3 == 0 ? nullptr : &pick(), rng() % 2 == 0); },
        [](Transform&) {}, // reads alone
    };

    for (int step = 0; step < 4000; ++step) {
        const size_t write = rng() % std::size(writes);
        writes[write](pick());
        for (int k = 0, reads = static_cast<int>(rng() % 4); k < reads; ++k) {
            const Transform& r = pick();
            const std::string at = "step " + std::to_string(step) + " after write " + std::to_string(write) +
                                   ", " + r.gameObject().name();
            const int read = static_cast<int>(rng() % 3);
            if (read == 0) {
                ASSERT_TRUE(identicalBits(r.localToWorld(), freshWorld(r))) << at;
            } else if (read == 1) {
                ASSERT_TRUE(identicalBits(r.rotation(), freshRotation(r))) << at;
            } else {
                const Vec3 expected = r.parent() ? Vec3(freshWorld(r)[3]) : r.localPosition();
                ASSERT_TRUE(identicalBits(r.position(), expected)) << at;
            }
        }
    }
}

} // namespace
