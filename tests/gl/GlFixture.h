/*
 * Gives pixel tests a shared offscreen window and renderer plus a fresh scene description for each
 * test. Suite setup builds the pair once, SetUp() resets the frame to a known camera and light,
 * and a test then fills the frame, calls draw() and compares pixels of the returned image. If the
 * window or renderer can't be made, renderer_ stays null and the tests are skipped.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/gl/Renderer.h"
#include "engine/gl/Screenshot.h"
#include "engine/gl/Window.h"
#include "engine/render/MeshGen.h"
#include "engine/render/RenderFrame.h"

namespace engine::gl::test {

// One small offscreen window and renderer for a whole suite: contexts are slow to make on llvmpipe.
class GlFixture : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    static void SetUpTestSuite() {
        // SDL reads this variable when its video system starts, so it is set before the window is
        // made.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        window_ = std::make_unique<Window>();
        WindowOptions o;
        o.width = kSize;
        o.height = kSize;
        o.vsync = false;
        o.hidden = true;
        o.resizable = false;
        // Returning here leaves renderer_ null, which is the one thing SetUp() tests.
        if (!window_->open(o)) {
            window_.reset();
            return;
        }
        renderer_ = std::make_unique<Renderer>();
        if (!renderer_->init()) renderer_.reset();
    }
    static void TearDownTestSuite() {
        // The renderer goes first, while the window it draws through still exists.
        renderer_.reset();
        window_.reset();
    }

    void SetUp() override {
        // The skip returns from this function only: an override that calls it runs on, so it must
        // not use renderer() without a check.
        if (!renderer_) GTEST_SKIP() << "no OpenGL 3.3 context could be created (offscreen SDL video)";
        frame = {};
        frame.camera.nearPlane = 0.1f;
        frame.camera.farPlane = 200.f;
        frame.camera.clearColor = {0, 0, 0, 1};
        frame.camera.clearToSkybox = false;
        frame.sun.direction = {0, 0, 1};
        frame.sun.color = {1, 1, 1};
        frame.ambient = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.f};
    }

    Renderer& renderer() { return *renderer_; }
    glm::ivec2 size() const { return window_->drawableSize(); }

    // Renders the frame and reads it back (rows top first).
    Texture draw() {
        renderer_->render(frame, size());
        Texture image;
        captureFramebuffer(size().x, size().y, image);
        return image;
    }

    // Pixel (column, row from the top) where a world point lands.
    glm::ivec2 project(Vec3 world) const {
        // NDC y points up but rows count down, hence the flipped sign; at 64x64, NDC (0, 0.5)
        // gives pixel (32, 16).
        const glm::ivec2 s = size();
        const Vec4 clip =
            frame.camera.projection(static_cast<float>(s.x) / s.y) * frame.camera.view() * Vec4(world, 1);
        const Vec2 ndc = Vec2(clip) / clip.w;
        return {static_cast<int>((ndc.x * 0.5f + 0.5f) * s.x), static_cast<int>((0.5f - ndc.y * 0.5f) * s.y)};
    }

    static Color at(const Texture& t, glm::ivec2 p) { return t.pixel(p.x, p.y); }
    static Color centre(const Texture& t) { return t.pixel(t.width() / 2, t.height() / 2); }

    // The two points must differ, and the line between them must not run along kUp, or the
    // rotation is undefined.
    void aim(Vec3 from, Vec3 target) {
        frame.camera.position = from;
        frame.camera.rotation = glm::quatLookAtLH(glm::normalize(target - from), kUp);
    }

    RenderFrame frame;

private:
    static inline std::unique_ptr<Window> window_;
    static inline std::unique_ptr<Renderer> renderer_;
};

inline float distance(Color a, Color b) {
    return glm::length(Vec3(a.r - b.r, a.g - b.g, a.b - b.b));
}

// Colours match to within `tolerance` per channel, in 0..1 units.
inline ::testing::AssertionResult colorNear(Color actual, Color expected, float tolerance = 4.f / 255.f) {
    // Alpha is not compared, and a NaN channel fails.
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << actual.r << ", " << actual.g << ", " << actual.b << "), expected (" << expected.r
           << ", " << expected.g << ", " << expected.b << ")";
}

}  // namespace engine::gl::test
