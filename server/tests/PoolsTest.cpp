#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "server/core/HashPool.h"
#include "server/core/WorkerPool.h"

namespace server {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, GrowsSoThatEveryHeldConnectionHasAThread) {
    WorkerPool pool(1, 8, 50ms);
    // Four jobs that each wait for all four: with a fixed single thread this never finishes.
    std::latch all(4);
    std::atomic<int> done{0};
    for (int i = 0; i < 4; ++i)
        pool.enqueue([&] {
            all.arrive_and_wait();
            ++done;
        });
    for (int i = 0; i < 500 && done < 4; ++i) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(done, 4);
    EXPECT_GE(pool.threadCount(), 4u);
    // The extra threads leave once idle; the ready one stays and still serves.
    for (int i = 0; i < 500 && pool.threadCount() > 1; ++i) std::this_thread::sleep_for(2ms);
    std::atomic<bool> ran{false};
    pool.enqueue([&] { ran = true; });  // also joins the threads that left
    for (int i = 0; i < 500 && !ran; ++i) std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(ran);
    EXPECT_EQ(pool.threadCount(), 1u);
    pool.shutdown();
}

TEST(WorkerPool, QueuesBeyondItsLimitAndRunsEveryJobBeforeShutdownEnds) {
    WorkerPool pool(1, 2);
    std::atomic<int> done{0};
    for (int i = 0; i < 50; ++i)
        pool.enqueue([&] {
            std::this_thread::sleep_for(1ms);
            ++done;
        });
    EXPECT_LE(pool.threadCount(), 2u);
    pool.shutdown();
    EXPECT_EQ(done, 50);
}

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
