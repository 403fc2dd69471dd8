#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::phys {

// A few long-lived threads for parallel loops over independent items (read-only physics queries).
// run() hands out indices and returns when every item is done; the calling thread works too. An item's
// result must depend on its index alone, so any thread count gives the same results.
class WorkerPool {
public:
    explicit WorkerPool(int threads = 1);  // total threads, the caller's included; at least 1
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }
    void run(size_t count, const std::function<void(size_t)>& item);

private:
    void work();
    void drain();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(size_t)>* item_ = nullptr;
    size_t count_ = 0;
    std::atomic<uint64_t> next_{0};  // run number << 32 | next index
    std::atomic<size_t> finished_{0};
    std::atomic<uint64_t> generation_{0};
    bool stop_ = false;
};

}  // namespace engine::phys
