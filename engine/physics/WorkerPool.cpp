#include "engine/physics/WorkerPool.h"

#include <algorithm>
#include <chrono>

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
        const uint64_t run = generation_.fetch_add(1) + 1;
        finished_.store(0);
        next_.store((run & 0xffffffffu) << 32);
    }
    wake_.notify_all();
    drain();
    // The last items are in other threads' hands: short, so wait for them without sleeping.
    while (finished_.load(std::memory_order_acquire) != count) std::this_thread::yield();
    std::lock_guard lock(mutex_);
    item_ = nullptr;
}

// Takes items of the current run until none are left. An index is claimed together with the run it
// belongs to (run number in the high half of `next_`), so a thread late from the last run cannot take
// an item of this one with the last run's function.
void WorkerPool::drain() {
    const std::function<void(size_t)>* fn;
    size_t count;
    uint64_t run;
    {
        std::lock_guard lock(mutex_);
        fn = item_;
        count = count_;
        run = generation_.load();
    }
    if (!fn) return;
    for (;;) {
        uint64_t v = next_.load();
        size_t i;
        do {
            i = static_cast<size_t>(v & 0xffffffffu);
            if ((v >> 32) != (run & 0xffffffffu) || i >= count) return;
        } while (!next_.compare_exchange_weak(v, v + 1));
        (*fn)(i);
        finished_.fetch_add(1, std::memory_order_release);
    }
}

void WorkerPool::work() {
    uint64_t seen = 0;
    for (;;) {
        // Batches come every physics step: look for the next one a moment before going to sleep.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (generation_.load() == seen && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || (generation_.load() != seen && item_); });
            if (stop_) return;
            seen = generation_.load();
        }
        drain();
    }
}

}  // namespace engine::phys
