/*
 * Checks how the saved physics rate and thread count reach the world: each case saves a value,
 * applies it and compares the world's setting and the error log with a table. A value outside the
 * range is clamped, and the log line is expected only when the saved value was the one out of
 * range.
 */
#include <gtest/gtest.h>

#include <optional>

#include "engine/base/Log.h"
#include "engine/components/PhysicsScene.h"
#include "engine/core/World.h"
#include "game/flow/SavedData.h"
#include "game/settings/PhysicsRate.h"
#include "tests/support/Harness.h"

namespace {

TEST(PhysicsRateTest, SavedRateSetsTheStepAndBadValuesAreClampedWithALogLine) {
    // `saved` empty means nothing is stored, which gives 120 without a log line. The limits are 50
    // and 240, so -5 becomes 50 and 100000 becomes 240, both logged.
    struct Case {
        std::optional<int> saved;
        int used;
        bool logged;
    };
    for (const Case c : {Case{std::nullopt, 120, false}, Case{60, 60, false}, Case{240, 240, false},
                         Case{0, 50, true}, Case{-5, 50, true}, Case{100000, 240, true}}) {
        // A new harness for each case keeps one saved value from reaching the next.
        testing_support::Harness h;
        if (c.saved) saved::PhysicsRate.set(*c.saved);
        engine::Log::startCapture();
        applyPhysicsRate(h.world());
        EXPECT_EQ(engine::Log::contains(engine::LogLevel::Error, "physics rate"), c.logged)
            << c.saved.value_or(-1);
        engine::Log::stopCapture();
        EXPECT_FLOAT_EQ(h.world().clock().fixedDeltaTime, 1.f / static_cast<float>(c.used));
        if (c.saved) {
            EXPECT_EQ(saved::PhysicsRate.get(), *c.saved) << "the stored value is left alone";
        }
        // The clock steps at the rate: one second of frames makes that many steps.
        const uint64_t before = h.world().clock().fixedStepCount;
        h.seconds(1.0);
        // One step of tolerance, since the second may begin or end partway through a step.
        EXPECT_NEAR(static_cast<double>(h.world().clock().fixedStepCount - before), c.used, 1.0);
    }
}

TEST(PhysicsRateTest, ThreadsComeFromTheRunOrTheSavedSettingWithin1To64) {
    // An `override` of 0 means none was given; a positive one beats the saved value, so 4 with 2
    // gives 2. An override of 100 is cut to 64 silently, while a saved 500 is cut with a log line.
    struct Case {
        std::optional<int> saved;
        int override;
        int used;
        bool logged;
    };
    for (const Case c : {Case{std::nullopt, 0, 1, false}, Case{4, 0, 4, false}, Case{4, 2, 2, false},
                         Case{0, 0, 1, true}, Case{500, 0, 64, true}, Case{1, 100, 64, false}}) {
        testing_support::Harness h;
        if (c.saved) saved::PhysicsThreads.set(*c.saved);
        engine::Log::startCapture();
        applyPhysicsThreads(h.world(), c.override);
        EXPECT_EQ(engine::Log::contains(engine::LogLevel::Error, "physics threads"), c.logged)
            << c.saved.value_or(-1);
        engine::Log::stopCapture();
        EXPECT_EQ(h.world().physics().queryThreads(), c.used) << c.saved.value_or(-1) << " " << c.override;
    }
}

}  // namespace
