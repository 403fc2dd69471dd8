#include "engine/physics/WorkerPool.h"

#include <algorithm>

namespace engine::phys {

WorkerPool::WorkerPool(int threads) {
    for (int i = 1; i < std::max(1, threads); ++i) workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void WorkerPool::run(size_t count, const std::function<void(size_t)>& item) {
    if (count == 0) return;
    if (workers_.empty() || count == 1) {
        for (size_t i = 0; i < count; ++i) item(i);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        item_ = &item;
        count_ = count;
        next_ = 0;
        finished_ = 0;
        ++generation_;
    }
    wake_.notify_all();
    drain();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return finished_ == count_; });
    item_ = nullptr;
}

// Takes items until none are left.
void WorkerPool::drain() {
    std::unique_lock lock(mutex_);
    while (item_ && next_ < count_) {
        const size_t i = next_++;
        const auto* fn = item_;
        lock.unlock();
        (*fn)(i);
        lock.lock();
        if (++finished_ == count_) done_.notify_all();
    }
}

void WorkerPool::work() {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || (generation_ != seen && item_); });
            if (stop_) return;
            seen = generation_;
        }
        drain();
    }
}

}  // namespace engine::phys
