#pragma once
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/app/AppOptions.h"
#include "engine/base/Log.h"
#include "engine/components/Camera.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "engine/gl/GlFrontEnd.h"
#include "engine/render/RenderFrame.h"

namespace window_test {

// A frame read back from a PNG: rows of `channels` bytes a pixel, empty when it could not be read.
struct Shot {
    int w = 0, h = 0, channels = 4;
    std::vector<unsigned char> px;
    const unsigned char* at(int x, int y) const { return &px[static_cast<size_t>((y * w + x) * channels)]; }
};

inline Shot readShot(const std::filesystem::path& file, int channels = 4) {
    Shot s;
    s.channels = channels;
    int n = 0;
    if (unsigned char* data = stbi_load(file.c_str(), &s.w, &s.h, &n, channels)) {
        s.px.assign(data, data + static_cast<size_t>(s.w * s.h * channels));
        stbi_image_free(data);
    }
    return s;
}

// The pixel where a world point lands on a `width` x `height` screen seen through the main camera.
inline glm::ivec2 screenPoint(engine::Vec3 p, int width, int height) {
    auto* cam = engine::Camera::main();
    engine::RenderCamera rc;
    rc.position = cam->transform().position();
    rc.rotation = cam->transform().rotation();
    rc.verticalFovDeg = cam->fieldOfView;
    rc.nearPlane = cam->nearClipPlane;
    rc.farPlane = cam->farClipPlane;
    const glm::vec4 clip = rc.projection(static_cast<float>(width) / height) * rc.view() * glm::vec4(p, 1.f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {static_cast<int>((ndc.x * 0.5f + 0.5f) * width),
            static_cast<int>((0.5f - ndc.y * 0.5f) * height)};
}

// The window tests' common ground: a world on fresh statics with a real window on SDL's offscreen
// driver (dummy audio), on a fixed 60 Hz step. SetUp calls makeWorld, adds its scenes, then
// `if (!openWindow(w, h)) return;` (the test is skipped where no GL context can be made).
class OffscreenWindowTest : public ::testing::Test {
protected:
    void makeWorld(uint64_t seed) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        engine::StaticRegistry::resetAll();
        engine::Log::setStderr(false);
        world = std::make_unique<engine::World>(engine::WorldConfig{.seed = seed});
    }
    bool openWindow(int width, int height) {
        engine::AppOptions o;
        o.width = width;
        o.height = height;
        o.dtGiven = true;
        frontEnd = engine::gl::createFrontEnd(*world, o);
        if (!frontEnd) {
            [] { GTEST_SKIP() << "no GL context could be created"; }();
            return false;
        }
        return true;
    }
    void TearDown() override {
        frontEnd.reset();
        world.reset();
        engine::StaticRegistry::resetAll();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frontEnd->pumpEvents(*world);
            world->tick(1.f / 60.f);
            frontEnd->present(*world);
        }
    }
    // One more frame, presented into `file` and read back.
    Shot shoot(const std::filesystem::path& file, int channels = 4) {
        frontEnd->pumpEvents(*world);
        world->tick(1.f / 60.f);
        EXPECT_TRUE(frontEnd->present(*world, &file));
        return readShot(file, channels);
    }

    std::unique_ptr<engine::World> world;
    std::unique_ptr<engine::FrontEnd> frontEnd;
};

}  // namespace window_test
