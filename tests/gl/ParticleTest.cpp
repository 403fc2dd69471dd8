#include <gtest/gtest.h>

#include <limits>

#include "tests/gl/GlFixture.h"

namespace engine::gl::test {
namespace {

class ParticleTest : public GlFixture {
protected:
    const Mesh box = MeshGen::box({2, 2, 2});
    Material red{"Red", ShaderKind::Unlit};
    void SetUp() override {
        GlFixture::SetUp();
        red.setColor({1, 0, 0, 1});
        frame.sun.enabled = false;
        frame.ambient = {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 1.f};  // smoke lit by a white sky
    }
    RenderParticle puff(Vec3 p, float size, Color c) { return {p, size, c}; }
};

TEST_F(ParticleTest, SoftRoundPuffsBlendAndHideBehindSolids) {
    // Alone: full colour at the centre, softer off centre, nothing beyond its radius.
    frame.particles.push_back(puff({0, 0, 5}, 2.f, {1, 1, 1, 1}));
    Texture image = draw();
    EXPECT_TRUE(colorNear(centre(image), {1, 1, 1, 1}, 8.f / 255.f));
    const Color half = at(image, project({0.5f, 0, 5}));
    EXPECT_GT(half.r, 0.2f);
    EXPECT_LT(half.r, 0.9f) << "the edge is soft";
    EXPECT_TRUE(colorNear(at(image, project({1.3f, 0, 5})), {0, 0, 0, 1})) << "round, not square";

    // Half transparent over a red box in front of it: blended.
    frame.particles[0].color.a = 0.5f;
    frame.addItem(&box, &red, glm::translate(Mat4(1), Vec3(0, 0, 8)));
    EXPECT_TRUE(colorNear(centre(draw()), {1, 0.5f, 0.5f, 1}, 10.f / 255.f));

    // Behind the box: hidden by the depth test.
    frame.particles[0].position = {0, 0, 12};
    EXPECT_TRUE(colorNear(centre(draw()), {1, 0, 0, 1}, 4.f / 255.f));
}

TEST_F(ParticleTest, BadPuffsAreSkippedAndTheSceneStillDraws) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    frame.particles.push_back(puff({nan, 0, 5}, 2.f, {1, 1, 1, 1}));
    frame.particles.push_back(puff({0, 0, 5}, -1.f, {1, 1, 1, 1}));
    frame.particles.push_back(puff({0, 0, 5}, 2.f, {1, 1, 1, 0}));
    frame.addItem(&box, &red, glm::translate(Mat4(1), Vec3(0, 0, 8)));
    EXPECT_TRUE(colorNear(centre(draw()), {1, 0, 0, 1}, 4.f / 255.f));
}

}  // namespace
}  // namespace engine::gl::test
