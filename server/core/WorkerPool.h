#pragma once
#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

// The HTTP connection pool. httplib serves a connection on one thread for as long as it is kept
// alive, and players keep theirs open between reports, so a fixed pool would leave every player
// beyond its size waiting for a connection to close. This one keeps `minThreads` ready, adds a
// thread whenever none is idle (up to `maxThreads`; beyond that connections wait in order) and
// lets an extra thread go after `idleExit` without work.
class WorkerPool : public httplib::TaskQueue {
public:
    WorkerPool(size_t minThreads, size_t maxThreads,
               std::chrono::milliseconds idleExit = std::chrono::seconds(30));
    ~WorkerPool() override;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

    size_t threadCount();

private:
    void workerLoop(int id);
    void spawnLocked();
    void reapLocked();

    size_t minThreads_, maxThreads_;
    std::chrono::milliseconds idleExit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::map<int, std::thread> threads_;
    std::vector<int> finished_;  // threads that left and wait to be joined
    size_t idle_ = 0;
    int nextId_ = 0;
    bool stopping_ = false;
};

}  // namespace server
