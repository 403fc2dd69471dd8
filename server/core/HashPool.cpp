/*
 * Queues callers' jobs for a fixed set of worker threads and blocks each caller until its job has
 * run or been skipped. run() puts a pointer to a Task on its own stack into the queue;
 * workerLoop() takes it, runs the job unlocked and reports through done and ran. The mutex guards
 * the queue, the stop flag and those two flags.
 */
#include "server/core/HashPool.h"

namespace server {

HashPool::HashPool(size_t threads, size_t maxQueued) : maxQueued_(maxQueued) {
    if (threads == 0) threads = 1;
    threads_.reserve(threads);
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { workerLoop(); });
}

HashPool::~HashPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool HashPool::run(const std::function<void()>& job, Clock::time_point deadline) {
    if (deadline != Clock::time_point::max() && Clock::now() >= deadline) return false;
    Task task{&job, deadline};
    std::unique_lock lock(mutex_);
    if (stopping_ || queue_.size() >= maxQueued_) return false;
    queue_.push_back(&task);
    wake_.notify_one();
    // Must not return before done is set, since the queue holds a pointer to this stack frame's
    // task.
    done_.wait(lock, [&] { return task.done; });
    return task.ran;
}

size_t HashPool::queuedCount() {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void HashPool::workerLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
        // Queued tasks still run when stopping: their callers wait for them.
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        Task* task = queue_.front();
        queue_.pop_front();
        // A task whose caller has given up is not worth a hash: skip it.
        if (task->deadline == Clock::time_point::max() || Clock::now() < task->deadline) {
            lock.unlock();
            (*task->job)();
            lock.lock();
            task->ran = true;
        }
        task->done = true;
        done_.notify_all();
    }
}

}  // namespace server
