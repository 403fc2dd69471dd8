#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

// Runs the real game in a window (under Xvfb when it is installed, else SDL's offscreen driver),
// saves a screenshot and checks it is a real picture of the scene.

namespace {

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    const unsigned char* at(int x, int y) const { return &px[static_cast<size_t>((y * w + x) * 4)]; }
};

Image load(const std::filesystem::path& file) {
    Image img;
    int n = 0;
    unsigned char* data = stbi_load(file.c_str(), &img.w, &img.h, &n, 4);
    if (!data) return img;
    img.px.assign(data, data + static_cast<size_t>(img.w * img.h * 4));
    stbi_image_free(data);
    return img;
}

class WindowedGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("oc-window-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Returns the exit code; the screenshot lands in dir_/name.
    int run(const std::string& args, const std::string& name) {
        const bool xvfb = std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
        std::string cmd = std::string("SDL_AUDIODRIVER=dummy ") +
                          (xvfb ? "xvfb-run -a -s '-screen 0 1280x720x24' " : "SDL_VIDEODRIVER=offscreen ") +
                          OPENCITY_EXE + " --dt 0.0166667 --width 960 --height 540 --data-dir " +
                          (dir_ / "data").string() + " --screenshot " + (dir_ / name).string() + " " + args +
                          " >" + (dir_ / (name + ".log")).string() + " 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string log(const std::string& name) {
        std::ifstream in(dir_ / (name + ".log"));
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::filesystem::path dir_;
};

size_t distinctColours(const Image& img, int x0, int y0, int x1, int y1) {
    std::set<uint32_t> colours;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = img.at(x, y);
            colours.insert(static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]);
        }
    return colours.size();
}

// Pixels in the box whose colour is close to the given one (the player's car paint, lit or shaded).
size_t pixelsLike(const Image& img, int x0, int y0, int x1, int y1, float r, float g, float b) {
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = img.at(x, y);
            const float pr = p[0] / 255.f, pg = p[1] / 255.f, pb = p[2] / 255.f;
            const float s = pr + pg + pb, t = r + g + b;
            if (s < 0.1f) continue;
            // Same hue and saturation within a tolerance, any brightness.
            if (std::abs(pr / s - r / t) < 0.08f && std::abs(pg / s - g / t) < 0.08f &&
                std::abs(pb / s - b / t) < 0.08f && pr > pg + 0.15f)
                ++n;
        }
    return n;
}

TEST_F(WindowedGameTest, CityFrameShowsTheCarFromBehindAndTheCity) {
    ASSERT_EQ(run("--scene FreeMap --frames 90", "city.png"), 0) << log("city.png");
    const Image img = load(dir_ / "city.png");
    ASSERT_EQ(img.w, 960) << log("city.png");
    ASSERT_EQ(img.h, 540);
    EXPECT_GT(distinctColours(img, 0, 0, img.w, img.h), 600u) << "a real picture, not a blank frame";
    // The chase camera looks at the car from behind: the red hatchback fills part of the lower middle.
    EXPECT_GT(pixelsLike(img, img.w / 3, img.h / 3, img.w * 2 / 3, img.h, 0.85f, 0.12f, 0.1f), 2000u);
    // Above the car: the city and the sky, many colours rather than one clear colour.
    EXPECT_GT(distinctColours(img, 0, 0, img.w, img.h / 3), 300u);
}

TEST_F(WindowedGameTest, LaunchAndFirstRunScreensShowTheirUi) {
    ASSERT_EQ(run("--frames 0", "launch.png"), 0) << log("launch.png");
    const Image launch = load(dir_ / "launch.png");
    ASSERT_EQ(launch.w, 960);
    // Title text on the dark launch screen: anti-aliased glyphs give many grey levels in the middle.
    EXPECT_GT(distinctColours(launch, launch.w / 4, launch.h / 3, launch.w * 3 / 4, launch.h * 2 / 3), 20u);
    ASSERT_EQ(run("--scene FirstRun --frames 30", "first.png"), 0) << log("first.png");
    const Image first = load(dir_ / "first.png");
    ASSERT_EQ(first.w, 960);
    // The menu panel on the left, the scene on the right.
    EXPECT_GT(distinctColours(first, 0, 0, first.w / 3, first.h), 100u);
    EXPECT_GT(distinctColours(first, first.w / 3, 0, first.w, first.h), 200u);
}

}  // namespace
