#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "server/core/HashPool.h"

namespace server {
namespace {

using namespace std::chrono_literals;

TEST(HashPool, RunsJobsOnItsOwnThreadsAndRefusesBeyondItsQueue) {
    HashPool pool(1, 1);
    std::atomic<bool> release{false};
    std::thread::id runner;
    std::thread holder([&] {
        EXPECT_TRUE(pool.run([&] {
            runner = std::this_thread::get_id();
            while (!release) std::this_thread::sleep_for(1ms);
        }));
    });
    while (runner == std::thread::id()) std::this_thread::sleep_for(1ms);
    EXPECT_NE(runner, holder.get_id());
    std::atomic<bool> queuedRan{false};
    std::thread queued([&] { EXPECT_TRUE(pool.run([&] { queuedRan = true; })); });
    while (pool.queuedCount() < 1) std::this_thread::sleep_for(1ms);
    // The one queue place is taken: a third job is refused at once, not run.
    bool thirdRan = false;
    bool refused = !pool.run([&] { thirdRan = true; });
    EXPECT_TRUE(refused);
    EXPECT_FALSE(thirdRan);
    release = true;
    holder.join();
    queued.join();
    EXPECT_TRUE(queuedRan);
}

}  // namespace
}  // namespace server
