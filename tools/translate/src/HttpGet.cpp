#include "tools/translate/src/HttpGet.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace TavixTranslation {

namespace {

struct Sink {
    std::string* body;
    size_t max;
    bool overflow = false;
};

size_t write(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->body->size() + n > sink->max) {
        sink->overflow = true;
        return 0;  // makes curl fail the transfer
    }
    sink->body->append(data, n);
    return n;
}

// "Retry-After: 12" (seconds); the date form is left to the back-off.
size_t header(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<HttpResult*>(user);
    const std::string_view line(data, size * count);
    constexpr std::string_view name = "retry-after:";
    if (line.size() > name.size()) {
        bool match = true;
        for (size_t i = 0; i < name.size() && match; ++i)
            match = std::tolower(static_cast<unsigned char>(line[i])) == name[i];
        if (match) {
            long seconds = 0;
            size_t i = name.size();
            while (i < line.size() && line[i] == ' ') ++i;
            const size_t start = i;
            while (i < line.size() && line[i] >= '0' && line[i] <= '9' && seconds < 86400)
                seconds = seconds * 10 + (line[i++] - '0');
            if (i > start) r->retryAfter = std::chrono::milliseconds(seconds * 1000);
        }
    }
    return size * count;
}

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpResult httpGet(const std::string& url, const HttpOptions& options) {
    globalInit();
    HttpResult r;
    CURL* curl = curl_easy_init();
    if (!curl) {
        r.error = "cannot start a request";
        return r;
    }
    Sink sink{&r.body, options.maxBody};
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "opencity-translate/1");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &r);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    curl_easy_cleanup(curl);
    if (sink.overflow) {
        r.error = "answer longer than " + std::to_string(options.maxBody) + " bytes";
        r.body.clear();
        r.status = 0;
        return r;
    }
    if (rc != CURLE_OK) {
        r.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        r.body.clear();
        r.status = 0;
        return r;
    }
    r.transportOk = true;
    if (r.status != 200) r.error = "HTTP status " + std::to_string(r.status);
    return r;
}

std::chrono::milliseconds RetryPolicy::delayAfter(int attempt) const {
    auto d = base;
    for (int i = 0; i < attempt && d < cap; ++i) d *= 2;
    return std::min(d, cap);
}

HttpResult fetchWithRetry(const std::string& url, const Fetch& fetch, const RetryPolicy& policy,
                          const Sleep& sleep, const std::function<void(int, const HttpResult&)>& onRetry) {
    const int attempts = std::max(1, policy.attempts);
    HttpResult r;
    for (int k = 0; k < attempts; ++k) {
        r = fetch(url);
        if (r.ok() || !r.retryable() || k + 1 == attempts) return r;
        if (onRetry) onRetry(k + 1, r);
        sleep(std::min(std::max(policy.delayAfter(k), r.retryAfter), policy.cap));
    }
    return r;
}

std::string checkEndpoint(std::string_view url, bool allowInsecure) {
    std::string_view rest;
    bool plain = false;
    if (url.substr(0, 8) == "https://") {
        rest = url.substr(8);
    } else if (url.substr(0, 7) == "http://") {
        rest = url.substr(7);
        plain = true;
    } else {
        return "the endpoint must start with https:// or http://";
    }
    for (char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return "the endpoint holds a space or control byte";
        if (c == '?' || c == '#') return "the endpoint must not carry a query or fragment";
    }
    const size_t slash = rest.find('/');
    std::string_view host = rest.substr(0, slash);
    if (const size_t at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
    if (host.empty()) return "the endpoint has no host";
    if (host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos) return "the endpoint's host is malformed";
        host = host.substr(1, close - 1);
    } else if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    if (host.empty()) return "the endpoint has no host";
    const bool local = host == "localhost" || host == "::1" || host.substr(0, 4) == "127.";
    if (plain && !local && !allowInsecure)
        return "plain http is only allowed to this machine; use https or --allow-insecure-http";
    return {};
}

}  // namespace TavixTranslation
