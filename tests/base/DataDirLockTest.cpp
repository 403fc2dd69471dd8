/*
 * Exercises the lock that keeps two copies of the game out of one data directory. The tests take
 * it twice in one process, put something unsuitable where the lock file belongs, and read the
 * waiting time from an environment variable. A refusal shows up as a null result plus an error in
 * the captured log, and the lock lives as long as the returned object.
 */
#include "engine/base/DataDirLock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "tests/base/TestFiles.h"

namespace {

using engine::DataDirLock;
using engine::Log;
using engine::LogLevel;
using std::chrono::milliseconds;

class DataDirLockTest : public base_test::LogCaptureTest {
protected:
    base_test::TempDir dir;
};

// flock locks belong to the open file, so a second acquire in this process contends like another copy.
TEST_F(DataDirLockTest, SecondHolderWaitsThenRefusesNamingTheHolder) {
    auto first = DataDirLock::acquire(dir.path(), milliseconds(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->path(), dir / "lock");

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DataDirLock::acquire(dir.path(), milliseconds(150)), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(150)) << "it waited first";
    EXPECT_TRUE(Log::contains(LogLevel::Error, "is in use by another copy of the game (process " +
                                                   std::to_string(::getpid()) + ")"));
    EXPECT_TRUE(Log::contains(LogLevel::Error, dir.path().string()));

    // Lets go while the main thread is already waiting in acquire. The 5 s limit there is only
    // slack for a slow machine. The join comes before anything else so the thread is finished with
    // the captured pointer.
    std::thread release([&] {
        std::this_thread::sleep_for(milliseconds(100));
        first.reset();
    });
    auto second = DataDirLock::acquire(dir.path(), milliseconds(5000));
    release.join();
    EXPECT_NE(second, nullptr) << "a waiting copy gets its turn";
    second.reset();
    EXPECT_TRUE(std::filesystem::exists(dir / "lock")) << "the file stays; only the lock goes";
    EXPECT_NE(DataDirLock::acquire(dir.path(), milliseconds(0)), nullptr);
}

TEST_F(DataDirLockTest, NonRegularLockFileIsRefusedWithoutHanging) {
    // A plain open of a FIFO blocks until its other end is opened, so a lock file opened
    // carelessly would hang here even with a wait of 0.
    ASSERT_EQ(::mkfifo((dir / "lock").c_str(), 0644), 0);
    EXPECT_EQ(DataDirLock::acquire(dir.path(), milliseconds(0)), nullptr);
    EXPECT_TRUE(Log::contains(LogLevel::Error, "not a regular file"));
    EXPECT_EQ(DataDirLock::acquire(dir / "missing", milliseconds(0)), nullptr);
    EXPECT_TRUE(Log::contains(LogLevel::Error, "Cannot lock the data directory"));
}

TEST_F(DataDirLockTest, WaitFromEnvironment) {
    struct Case {
        const char* value;  // nullptr: unset
        long expected;
        bool logged;
    };
    // Unset and empty quietly mean the default. Text that is not wholly a non-negative integer
    // also gives the default, but logs one error: "12ms" is not read as 12.
    const Case cases[] = {
        {nullptr, 3000, false}, {"", 3000, false},   {"0", 0, false},      {"250", 250, false},
        {"-1", 3000, true},     {"1.5", 3000, true}, {"12ms", 3000, true}, {"abc", 3000, true},
    };
    const char* name = "OPENCITY_TEST_LOCK_WAIT";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // Starts a fresh capture, so the error count below belongs to this case alone.
        Log::startCapture();
        if (c.value) {
            ::setenv(name, c.value, 1);
        } else {
            ::unsetenv(name);
        }
        EXPECT_EQ(DataDirLock::waitFromEnvironment(name, milliseconds(3000)).count(), c.expected);
        EXPECT_EQ(errorCount(), c.logged ? 1u : 0u);
    }
    ::unsetenv(name);
}

}  // namespace
