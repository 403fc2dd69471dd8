#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/physics/WorkerPool.h"

namespace engine::phys::test {
namespace {

// Every item runs exactly once per run, on however many threads, and run() returns only after all.
TEST(WorkerPool, RunsEachItemOnceAndWaitsForAll) {
    for (int threads : {1, 2, 4, 8}) {
        WorkerPool pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        for (size_t count : {size_t(0), size_t(1), size_t(7), size_t(300)}) {
            for (int round = 0; round < 20; ++round) {
                std::vector<std::atomic<int>> runs(count);
                pool.run(count, [&](size_t i) {
                    if (i % 5 == 0) std::this_thread::yield();
                    runs[i].fetch_add(1);
                });
                for (size_t i = 0; i < count; ++i)
                    ASSERT_EQ(runs[i].load(), 1) << threads << " threads, item " << i << " of " << count;
            }
        }
    }
    EXPECT_EQ(WorkerPool(0).threads(), 1) << "at least the caller's thread";
}

}  // namespace
}  // namespace engine::phys::test
