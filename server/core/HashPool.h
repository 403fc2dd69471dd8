#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

// Runs password hashing on a few threads of its own. Argon2 is memory-hard (64 MiB a run at
// interactive cost), so the thread count bounds memory; the bounded queue turns a flood of
// first log-ins into quick refusals instead of an ever longer wait.
class HashPool {
public:
    HashPool(size_t threads, size_t maxQueued);
    ~HashPool();
    HashPool(const HashPool&) = delete;
    HashPool& operator=(const HashPool&) = delete;

    using Clock = std::chrono::steady_clock;
    // Runs `job` on a pool thread and returns once it has run; false (and `job` not run) when
    // the queue is full, the pool is stopping or no thread took the job by `deadline` (its
    // caller has stopped waiting for the answer). Called from any thread.
    bool run(const std::function<void()>& job, Clock::time_point deadline = Clock::time_point::max());

    size_t threadCount() const { return threads_.size(); }
    size_t queuedCount();  // jobs waiting for a thread

private:
    struct Task {
        const std::function<void()>* job;
        Clock::time_point deadline;
        bool done = false;
        bool ran = false;
    };
    void workerLoop();

    size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable wake_;  // workers: a task or the stop arrived
    std::condition_variable done_;  // callers: some task finished
    std::deque<Task*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace server
