/*
 * Runs queued jobs on a set of threads that grows with demand and shrinks when idle. enqueue joins
 * the threads that have left, queues the job and adds a worker if too few are idle; workers take
 * jobs in order and run them without the lock. One mutex guards the shared state, and callers of
 * the methods ending in Locked must hold it.
 */
#include "server/core/WorkerPool.h"

#include <system_error>

#include "server/core/Log.h"

namespace server {

WorkerPool::WorkerPool(size_t minThreads, size_t maxThreads, std::chrono::milliseconds idleExit)
    : minThreads_(std::max<size_t>(minThreads, 1)),
      maxThreads_(std::max(maxThreads, std::max<size_t>(minThreads, 1))),
      idleExit_(idleExit) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < minThreads_; ++i) spawnLocked();
}

WorkerPool::~WorkerPool() {
    shutdown();
}

void WorkerPool::spawnLocked() {
    int id = nextId_++;
    try {
        threads_.emplace(id, std::thread([this, id] { workerLoop(id); }));
    } catch (const std::system_error& e) {
        // Out of threads (ulimit, TasksMax): the connection waits for a running worker instead.
        Log::error(std::string("cannot start an HTTP worker: ") + e.what());
    }
}

void WorkerPool::reapLocked() {
    for (int id : finished_) {
        auto it = threads_.find(id);
        if (it == threads_.end()) continue;
        it->second.join();  // the thread has left its loop: this returns at once
        threads_.erase(it);
    }
    finished_.clear();
}

void WorkerPool::enqueue(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    reapLocked();
    jobs_.push_back(std::move(fn));
    // A notified worker counts as idle until it wakes, so idle_ is compared with the queue length:
    // one idle worker and two queued jobs (1 < 2) start another thread.
    if (idle_ < jobs_.size() && threads_.size() - finished_.size() < maxThreads_) spawnLocked();
    wake_.notify_one();
}

void WorkerPool::shutdown() {
    std::map<int, std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Joined after the lock is released, because workers need the mutex to leave. They return
        // only once jobs_ is empty, so queued jobs still run; a second call finds no threads.
        threads.swap(threads_);
        finished_.clear();
    }
    wake_.notify_all();
    for (auto& [id, t] : threads) t.join();
}

size_t WorkerPool::threadCount() {
    std::lock_guard lock(mutex_);
    return threads_.size() - finished_.size();
}

void WorkerPool::workerLoop(int id) {
    std::unique_lock lock(mutex_);
    while (true) {
        ++idle_;
        bool woke = wake_.wait_for(lock, idleExit_, [this] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) {
            if (stopping_) return;
            // Idle past the limit: an extra thread leaves, the ready ones stay.
            if (!woke && threads_.size() - finished_.size() > minThreads_) {
                finished_.push_back(id);
                return;
            }
            continue;
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace server
