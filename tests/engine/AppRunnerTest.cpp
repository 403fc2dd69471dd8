#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/app/App.h"
#include "engine/app/InputRecording.h"
#include "engine/core/GameObject.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

struct KeyProbe : Component {
    std::vector<std::string> seen;
    void update() override {
        for (Key k : {Key::Up, Key::Tab, Key::LeftShift}) {
            if (Input::getKeyDown(k))
                seen.push_back(std::to_string(Time::frameCount()) + " " + std::string(keyName(k)) + " down");
            if (Input::getKeyUp(k))
                seen.push_back(std::to_string(Time::frameCount()) + " " + std::string(keyName(k)) + " up");
        }
    }
};

class AppRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("oc-runner-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        h.addScene(0, "S", [this](World&) { probe = GameObject::create("probe")->addComponent<KeyProbe>(); });
        h->loadSceneNow(0);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    testing_support::Harness h;
    KeyProbe* probe = nullptr;
    std::filesystem::path dir;
};

TEST_F(AppRunnerTest, RunnerReplaysAndRecordsAtFrameBoundaries) {
    const std::string lines = "3 Up down\n3 Tab down\n6 Up up\n8 Left Shift down\n";
    std::ofstream(dir / "in.txt") << lines;
    AppOptions o;
    o.headless = true;
    o.frames = 10;
    o.replay = dir / "in.txt";
    o.record = dir / "out.txt";
    std::vector<std::string> seen;
    AppRunner runner(h.world(), o, nullptr);
    // Capture what the probe saw before shutdown destroys it.
    struct Copier : Component {
        KeyProbe* p;
        std::vector<std::string>* out;
        void onApplicationQuit() override { *out = p->seen; }
    };
    auto* copier = GameObject::create("copier")->addComponent<Copier>();
    copier->p = probe;
    copier->out = &seen;
    EXPECT_EQ(runner.run(), 0);
    EXPECT_EQ(runner.framesRun(), 10u);
    EXPECT_EQ(seen, (std::vector<std::string>{"3 Up down", "3 Tab down", "6 Up up", "8 Left Shift down"}));
    std::ifstream back(dir / "out.txt");
    std::stringstream ss;
    ss << back.rdbuf();
    EXPECT_EQ(ss.str(), lines);
}

TEST_F(AppRunnerTest, SecondsRunTheirLengthOnTheFixedStep) {
    AppOptions o;
    o.headless = true;
    o.seconds = 2.0;
    o.dt = 0.05f;
    AppRunner runner(h.world(), o, nullptr);
    runner.run();
    EXPECT_EQ(runner.framesRun(), 40u);
    EXPECT_NEAR(h->clock().unscaledTime, 2.0, 1e-4);
}

TEST_F(AppRunnerTest, MissingReplayFileFailsCleanly) {
    AppOptions o;
    o.headless = true;
    o.frames = 3;
    o.replay = dir / "missing.txt";
    AppRunner runner(h.world(), o, nullptr);
    EXPECT_EQ(runner.run(), 1);
    EXPECT_TRUE(h.loggedError("missing.txt"));
}

}  // namespace
