/*
 * Checks the way from the framebuffer to a PNG file and back, and the failures along it. A scene
 * that differs between top and bottom is rendered and captured into a Texture, saved, then decoded
 * with stb_image and compared byte for byte, so a vertical flip at either step would show.
 */
#include <gtest/gtest.h>
#include <stb_image.h>

#include <unistd.h>

#include <filesystem>

#include "engine/base/Log.h"
#include "engine/gl/GlApi.h"
#include "tests/gl/GlFixture.h"

namespace engine::gl::test {
namespace {

using ScreenshotTest = GlFixture;

TEST_F(ScreenshotTest, PngRoundTripsTopRowFirst) {
    const Mesh box = MeshGen::box({1, 1, 1});
    Material red("Red", ShaderKind::Unlit);
    red.setColor({1, 0, 0, 1});
    frame.camera.clearColor = {0, 0.25f, 0.5f, 1};
    // Spans y = 0.7 to 1.7 at depth 4, wholly above the view axis.
    frame.addItem(&box, &red, glm::translate(Mat4(1), Vec3(0, 1.2f, 4)));  // upper half only
    renderer().render(frame, size());

    Texture shot;
    ASSERT_TRUE(captureFramebuffer(size().x, size().y, shot));
    uint8_t glTopLeft[4];
    // OpenGL counts rows from the bottom, so height - 1 is the top row, which has to match the
    // first pixel of the capture.
    glReadPixels(0, size().y - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, glTopLeft);
    EXPECT_EQ(shot.pixels()[0], glTopLeft[0]);
    EXPECT_EQ(shot.pixels()[2], glTopLeft[2]);
    EXPECT_GT(shot.pixel(kSize / 2, kSize / 4).r, 0.9f);  // the box is in the top half
    EXPECT_LT(shot.pixel(kSize / 2, 3 * kSize / 4).r, 0.1f);

    const auto path =
        std::filesystem::temp_directory_path() / ("render_shot_" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(savePng(shot, path));
    int w = 0, h = 0, channels = 0;
    // The 4 forces RGBA output; channels still reports what the file itself holds.
    uint8_t* loaded = stbi_load(path.string().c_str(), &w, &h, &channels, 4);
    // Removed before the assertion, so a failed load leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(w, shot.width());
    EXPECT_EQ(h, shot.height());
    EXPECT_EQ(channels, 4);
    EXPECT_TRUE(std::equal(shot.pixels().begin(), shot.pixels().end(), loaded));
    stbi_image_free(loaded);
}

TEST_F(ScreenshotTest, WriteFailuresAreLogged) {
    Log::startCapture();
    EXPECT_FALSE(savePng(Texture(2, 2), "/nonexistent-dir/shot.png"));
    EXPECT_TRUE(Log::contains(LogLevel::Error, "cannot write /nonexistent-dir/shot.png"));
    EXPECT_FALSE(savePng(Texture(), "/tmp/empty.png"));
    EXPECT_TRUE(Log::contains(LogLevel::Error, "nothing to write"));
    Texture t;
    EXPECT_FALSE(captureFramebuffer(0, 10, t));
    EXPECT_TRUE(Log::contains(LogLevel::Error, "size 0x10"));
    Log::stopCapture();
}

}  // namespace
}  // namespace engine::gl::test
