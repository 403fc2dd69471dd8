#include "engine/gl/Frustum.h"

#include <gtest/gtest.h>

namespace engine::gl {
namespace {

Bounds cube(Vec3 centre, float half) {
    return {centre - Vec3(half), centre + Vec3(half)};
}

// The unit clip cube itself: a box swept by a vector meets it when any point on the way does.
TEST(FrustumTest, SweptBoxMeetsTheVolumeAnywhereOnItsWay) {
    const Frustum clip(Mat4(1));
    struct Case {
        const char* what;
        Bounds box;
        Vec3 travel;
        bool meets;
    };
    const Case cases[] = {
        {"inside, not moving", cube({0, 0, 0}, 0.2f), Vec3(0), true},
        {"outside, not moving", cube({3, 0, 0}, 0.2f), Vec3(0), false},
        {"moves into it", cube({3, 0, 0}, 0.2f), {-3, 0, 0}, true},
        {"moves through it", cube({3, 0, 0}, 0.2f), {-6, 0, 0}, true},
        {"moves away", cube({3, 0, 0}, 0.2f), {3, 0, 0}, false},
        {"stops short", cube({3, 0, 0}, 0.2f), {-1.5f, 0, 0}, false},
        {"passes beside it", cube({3, 3, 0}, 0.2f), {-6, 0, 0}, false},
        {"empty box", Bounds{}, {-6, 0, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(clip.intersectsSwept(c.box, c.travel), c.meets) << c.what;
}

}  // namespace
}  // namespace engine::gl
