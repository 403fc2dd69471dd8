#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace TavixTranslation {

struct HttpResult {
    bool transportOk = false;  // an HTTP answer arrived in time and whole
    long status = 0;
    std::string body;
    std::string error;                        // curl's reason, or the status
    std::chrono::milliseconds retryAfter{0};  // the server's Retry-After (in seconds there), if any

    bool ok() const { return transportOk && status == 200; }
    // A failure worth another try: no answer, a timeout, 429 or a 5xx.
    bool retryable() const { return !transportOk || status == 429 || status >= 500; }
};

struct HttpOptions {
    std::chrono::milliseconds timeout{10000};  // the whole request, connection included
    size_t maxBody = 1u << 20;                 // a longer answer is cut off and failed
};

// One blocking GET; redirects are not followed, only http and https are spoken.
HttpResult httpGet(const std::string& url, const HttpOptions& options);

// Exponential back-off: try k (from 0) waits min(cap, base * 2^k) before the next one.
struct RetryPolicy {
    int attempts = 4;  // tries in all, at least 1
    std::chrono::milliseconds base{500};
    std::chrono::milliseconds cap{8000};

    std::chrono::milliseconds delayAfter(int attempt) const;
};

using Fetch = std::function<HttpResult(const std::string& url)>;
using Sleep = std::function<void(std::chrono::milliseconds)>;

// Runs `fetch` until it succeeds, fails for good or the policy's tries are spent; `onRetry` hears of each
// failed try before its wait. A server's Retry-After lengthens a wait, never beyond the cap.
HttpResult fetchWithRetry(const std::string& url, const Fetch& fetch, const RetryPolicy& policy,
                          const Sleep& sleep,
                          const std::function<void(int attempt, const HttpResult&)>& onRetry = {});

// http:// or https:// with a host, no query, fragment, spaces or control bytes. Plain http only to
// this machine (localhost, 127.x, ::1) unless `allowInsecure`. Empty when fine, else the reason.
std::string checkEndpoint(std::string_view url, bool allowInsecure);

}  // namespace TavixTranslation
