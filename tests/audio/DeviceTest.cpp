/*
 * Opens the audio device once with SDL's dummy driver and once with a driver name that does not
 * exist, and checks opening, closing, opening again and failing. The driver is chosen through an
 * environment variable, so it must be set before the device opens. The mixer's frame counter is
 * the proof that audio is being pulled.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "engine/audio/Device.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/Synth.h"
#include "engine/base/Log.h"

namespace engine::audio {
namespace {

// Sets SDL_AUDIODRIVER for one test and restores the caller's value afterwards.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string because a later setenv may invalidate the pointer.
        if (const char* v = std::getenv("SDL_AUDIODRIVER")) saved_ = v;
    }
    void TearDown() override {
        if (saved_) {
            setenv("SDL_AUDIODRIVER", saved_->c_str(), 1);
        } else {
            // A variable that was not set is removed again, which is not the same as leaving it
            // empty.
            unsetenv("SDL_AUDIODRIVER");
        }
        // Done here so that capturing ends even when an ASSERT leaves the test early.
        Log::stopCapture();
    }
    static void useDriver(const char* name) { setenv("SDL_AUDIODRIVER", name, 1); }

    std::optional<std::string> saved_;
};

// Polls instead of sleeping a fixed time: the dummy driver pulls a buffer every ~21 ms.
bool waitForFrames(const Mixer& mixer, std::uint64_t atLeast) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (mixer.framesMixed() < atLeast) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST_F(DeviceTest, DummyDriverPullsFromTheMixer) {
    useDriver("dummy");
    Mixer mixer;
    ASSERT_TRUE(mixer.play(Synth().engineHum(), {.loop = true}));
    Log::startCapture();
    // Declared after the mixer, so it is destroyed first.
    Device device;
    ASSERT_TRUE(device.open(mixer));
    EXPECT_TRUE(device.isOpen());
    EXPECT_GT(device.bufferFrames(), 0);
    EXPECT_TRUE(Log::contains("Audio: dummy device open"));
    // Two buffers' worth shows that pulling goes on after the first request.
    EXPECT_TRUE(waitForFrames(mixer, 2 * std::uint64_t(device.bufferFrames())));

    device.close();
    EXPECT_FALSE(device.isOpen());
    // Closing twice must do no harm.
    device.close();
    // Re-opening after close works: the SDL audio subsystem is released and taken again.
    const std::uint64_t before = mixer.framesMixed();
    ASSERT_TRUE(device.open(mixer));
    // The counter runs on from the first session, so one frame past the old count can come only
    // from the new one.
    EXPECT_TRUE(waitForFrames(mixer, before + 1));
}

TEST_F(DeviceTest, MissingDriverFailsAndLogsOnce) {
    useDriver("no-such-driver");
    Mixer mixer;
    Log::startCapture();
    Device device;
    EXPECT_FALSE(device.open(mixer));
    EXPECT_FALSE(device.open(mixer));
    EXPECT_FALSE(device.isOpen());
    // Two failed attempts must leave a single line in the log.
    EXPECT_EQ(Log::count("Audio: no output device"), 1u);
    device.close();
    EXPECT_EQ(mixer.framesMixed(), 0u);
}

}  // namespace
}  // namespace engine::audio
