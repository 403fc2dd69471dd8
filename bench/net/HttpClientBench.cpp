#include <benchmark/benchmark.h>
#include <httplib.h>

#include <thread>
#include <vector>

#include "engine/net/HttpClient.h"

namespace {

// A loopback server answering a small form, like a report's answer.
struct Server {
    httplib::Server http;
    std::thread thread;
    int port = 0;
    Server() {
        http.set_tcp_nodelay(true);
        http.set_keep_alive_max_count(1000000);
        // cpp-httplib gives each open connection a worker: enough of them for every pooled connection.
        http.new_task_queue = [] { return new httplib::ThreadPool(128); };
        http.Post("/form", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(600, 'x'), "text/plain");
        });
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::yield();
    }
    ~Server() {
        http.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/form"; }
};

const engine::FormFields kReport = {
    {"Request", "UpdateUserONLINE"}, {"Login", "ABCDEFGHIJKLMNOP"}, {"ONLINEDATA", std::string(400, 'd')}};

// The cost a frame pays when nothing is in flight.
void BM_PollIdle(benchmark::State& state) {
    engine::HttpClient client;
    for (auto _ : state) client.poll();
}
BENCHMARK(BM_PollIdle);

// One request at a time on a kept-alive connection, polled in a tight loop: the client's own latency.
void BM_SequentialPost(benchmark::State& state) {
    Server server;
    engine::HttpClient client;
    const std::string url = server.url();
    for (auto _ : state) {
        engine::HttpCall call = client.post(url, kReport);
        while (!call.done()) client.poll();
        if (!call.response().ok()) state.SkipWithError("request failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SequentialPost)->Unit(benchmark::kMicrosecond);

// A batch of concurrent requests over the per-host connection pool (range 1), polled between short
// sleeps as a frame loop would. Many more connections than this overflow cpp-httplib's listen backlog
// of 5 and measure SYN retransmits instead of the client.
void BM_ConcurrentBatch(benchmark::State& state) {
    Server server;
    engine::HttpClient client({.maxConnections = state.range(1)});
    const std::string url = server.url();
    const int n = static_cast<int>(state.range(0));
    std::vector<engine::HttpCall> calls;
    for (auto _ : state) {
        calls.clear();
        for (int i = 0; i < n; ++i) calls.push_back(client.post(url, kReport));
        for (bool all = false; !all;) {
            client.poll();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            all = true;
            for (const auto& c : calls) all = all && c.done();
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ConcurrentBatch)->Args({64, 1})->Args({64, 8})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
