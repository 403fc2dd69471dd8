/*
 * Runs HTTP requests on one libcurl multi handle without blocking and delivers each result through
 * an object shared with the caller. `send` checks the URL, sets up an easy handle and files the
 * transfer in `active_`; `poll` moves the transfers forward and passes the ended ones to `finish`,
 * which records the outcome and frees curl's handles. After `send` a request advances only when
 * `poll` runs, either from the frame hook or by a direct call. The first outcome recorded for a
 * transfer stays.
 */
#include "engine/net/HttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/base/Log.h"

namespace engine {

namespace detail {

// State of one request, shared by `active_` and the HttpCall copies. Curl holds raw pointers to it
// for the body and the error text, so it must outlive `easy`. `easy` and `headers` are freed by
// hand: code that takes a transfer out of `active_` has to release both.
struct HttpTransfer {
    HttpRequest request;
    HttpResponse response;
    // Kept in its own allocation so that a waiting routine can hold it without holding the
    // transfer; `poll` counts references to the transfer to see whether a call still exists.
    std::shared_ptr<RoutineState> state = std::make_shared<RoutineState>();
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    // Set by `writeBody` when it aborts, so `finish` can tell the size cap from other write
    // errors.
    bool overCap = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // Later outcomes are ignored, so a cancelled call stays cancelled when the client cleans up
    // after it. `finished` is set last, once the response is filled in.
    void complete(HttpOutcome outcome, std::string error) {
        if (state->finished) return;
        response.outcome = outcome;
        response.error = std::move(error);
        state->finished = true;
    }
};

}  // namespace detail

using detail::HttpTransfer;

Static<bool> HttpClient::AllowInsecureHttp(false);

const char* httpOutcomeName(HttpOutcome outcome) {
    switch (outcome) {
        case HttpOutcome::Success:
            return "Success";
        case HttpOutcome::ConnectionError:
            return "ConnectionError";
        case HttpOutcome::ProtocolError:
            return "ProtocolError";
        case HttpOutcome::Timeout:
            return "Timeout";
        case HttpOutcome::TooLarge:
            return "TooLarge";
        case HttpOutcome::Refused:
            return "Refused";
        case HttpOutcome::Cancelled:
            return "Cancelled";
    }
    return "Unknown";
}

bool HttpCall::done() const {
    return t_ && t_->state->finished;
}

const HttpResponse& HttpCall::response() const {
    // Gives an empty call something to return by reference; its outcome is the default, Cancelled.
    static const HttpResponse none{};
    return t_ ? t_->response : none;
}

void HttpCall::cancel() {
    // Only marks the transfer as finished. Its curl handle stays in `active_` until the next
    // `poll` sees the mark and removes it.
    if (t_) t_->complete(HttpOutcome::Cancelled, "cancelled");
}

std::shared_ptr<RoutineState> HttpCall::completion() const {
    if (t_) return t_->state;
    // An empty call gets a state that is already finished, so nothing waits for an answer that
    // cannot come.
    auto finished = std::make_shared<RoutineState>();
    finished->finished = true;
    return finished;
}

namespace {

// Curl calls this for each piece of the body. The check keeps the body at or below the cap, so
// `cap - body.size()` cannot wrap around. With a cap of 10 and 8 bytes stored, a piece of 5 adds 2
// bytes, sets `overCap` and stops the transfer; a piece of 2 fits exactly.
size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpTransfer*>(user);
    const size_t n = size * count;
    std::string& body = t->response.body;
    const size_t cap = t->request.maxAnswerBytes;
    if (body.size() + n > cap) {
        body.append(data, cap - body.size());
        t->overCap = true;
        return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    }
    body.append(data, n);
    return n;
}

// Sorts curl's failures into outcomes. Codes not listed, such as failed lookups, connections and
// TLS handshakes, count as ConnectionError.
HttpOutcome outcomeOf(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpOutcome::Timeout;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpOutcome::TooLarge;
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_TOO_MANY_REDIRECTS:
            return HttpOutcome::ProtocolError;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return HttpOutcome::Refused;
        default:
            return HttpOutcome::ConnectionError;
    }
}

}  // namespace

HttpClient::HttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {
    static std::once_flag once;
    // Curl's global set-up has to come before its other calls and is done once per process,
    // however many clients are made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    if (!multi_) {
        Log::error("HTTP client: curl_multi_init failed; every request will fail");
    } else {
        // Requests beyond the per-host limit queue for a kept-alive connection instead of opening more.
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, std::max(1L, settings_.maxConnections));
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, std::max(1L, settings_.maxConnections));
    }
    // The hook captures `this`, so the client must not outlive its registration's reset in the
    // destructor. Made without a current world, a client has no hook and its owner must call
    // `poll`.
    if (World* w = World::currentOrNull()) hook_ = w->addFrameHook([this] { poll(); });
}

HttpClient::~HttpClient() {
    // The hook goes first, so that no frame can call `poll` while the members are being torn down.
    hook_.reset();
    for (auto& [easy, t] : active_) {
        // An easy handle must leave the multi handle before its cleanup, and the header list must
        // last as long as the handle that uses it. Calls still held elsewhere keep their transfer
        // and see Cancelled.
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
        curl_easy_cleanup(t->easy);
        curl_slist_free_all(t->headers);
        t->easy = nullptr;
        t->headers = nullptr;
        t->complete(HttpOutcome::Cancelled, "client destroyed");
    }
    active_.clear();
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

bool HttpClient::insecureAllowed() const {
    // The client's own setting wins even when it is false; the process-wide value counts only when
    // it is unset.
    return settings_.allowInsecureHttp.value_or(AllowInsecureHttp.get());
}

bool HttpClient::isLoopbackHost(std::string_view host) {
    std::string h(host);
    // IPv6 hosts in URLs stand in brackets, which inet_pton does not accept: "[::1]" becomes
    // "::1".
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
    // ".localhost" is 10 characters long, so the length test demands a label before it.
    if (h == "localhost" || (h.size() > 10 && h.ends_with(".localhost"))) return true;
    in_addr v4{};
    if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

std::string HttpClient::refusalReason(std::string_view url) const {
    CURLU* u = curl_url();
    if (!u) return "out of memory";
    std::string reason;
    const std::string text(url);
    // Curl's own parser is used so that the check reads the URL as the transfer will. With flags 0
    // no scheme is guessed, so a URL without one is malformed.
    if (curl_url_set(u, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        reason = "malformed URL";
    } else {
        char* scheme = nullptr;
        char* host = nullptr;
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(u, CURLUPART_HOST, &host, 0);
        const std::string s = scheme ? scheme : "";
        const std::string h = host ? host : "";
        if (s != "http" && s != "https")
            reason = "unsupported scheme '" + s + "'";
        else if (h.empty())
            reason = "no host";
        else if (s == "http" && !isLoopbackHost(h) && !insecureAllowed())
            reason = "plain HTTP to " + h + " refused: use HTTPS (or allow insecure HTTP)";
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(u);
    return reason;
}

std::string HttpClient::encodeForm(const FormFields& form) {
    std::string out;
    static const char* hex = "0123456789ABCDEF";
    auto append = [&](std::string_view s) {
        for (unsigned char c : s) {
            // The unsigned char keeps isalnum's argument in range and the shift below
            // non-negative. Bytes outside the kept set become % and two hex digits: a space gives
            // %20 and not '+', and the byte 0xC3 gives %C3 from its halves 12 and 3.
            if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
                out += static_cast<char>(c);
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    };
    // Fields keep their order and duplicates, so a=1 and a=2 give "a=1&a=2". An empty form gives
    // an empty string.
    for (size_t i = 0; i < form.size(); ++i) {
        if (i) out += '&';
        append(form[i].first);
        out += '=';
        append(form[i].second);
    }
    return out;
}

HttpCall HttpClient::post(std::string url, FormFields form, double timeoutSeconds) {
    return send({.method = HttpMethod::Post,
                 .url = std::move(url),
                 .form = std::move(form),
                 .timeoutSeconds = timeoutSeconds});
}

HttpCall HttpClient::get(std::string url, double timeoutSeconds) {
    return send({.method = HttpMethod::Get, .url = std::move(url), .timeoutSeconds = timeoutSeconds});
}

// Returns a valid call on each path; when the request cannot start, the call is already finished
// and carries the reason.
HttpCall HttpClient::send(HttpRequest request) {
    auto t = std::make_shared<HttpTransfer>();
    t->request = std::move(request);
    HttpCall call(t);
    const HttpRequest& r = t->request;

    // Checked before any curl handle exists, so a refusal has nothing to free and nothing is sent.
    if (std::string why = refusalReason(r.url); !why.empty()) {
        t->complete(HttpOutcome::Refused, why);
        return call;
    }
    if (!multi_ || !(t->easy = curl_easy_init())) {
        t->complete(HttpOutcome::ConnectionError, "HTTP client unavailable");
        return call;
    }
    CURL* e = t->easy;
    std::string url = r.url;
    const std::string encoded = encodeForm(r.form);
    // A GET carries its form in the query, joined with '&' when the URL already has a '?':
    // "/a?x=1" with y=2 becomes "/a?x=1&y=2".
    if (r.method == HttpMethod::Get && !encoded.empty())
        url += (url.find('?') == std::string::npos ? '?' : '&') + encoded;
    // NaN and infinity become 10 s, and other values are held between 1 ms and an hour. The lower
    // bound matters because curl takes 0 as no time limit at all; here 0 becomes 1 ms.
    const double timeout =
        std::isfinite(r.timeoutSeconds) ? std::clamp(r.timeoutSeconds, 0.001, 3600.0) : 10.0;
    const long timeoutMs = static_cast<long>(std::lround(timeout * 1000));

    // Curl copies string options, so the local `url` may go out of scope. The error buffer is not
    // copied and has to stay in the transfer.
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed, since the new address would not have passed `refusalReason`. A
    // 3xx answer ends as ProtocolError in `finish`.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, settings_.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
    // Curl has its own default limit of 300 s for connecting, which would otherwise cut a longer
    // timeout short.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, settings_.userAgent.c_str());
    // Lets curl stop early when the server announces too large a length; `writeBody` enforces the
    // cap when no length is announced.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxAnswerBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    if (r.method == HttpMethod::Post) {
        // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once and
        // would otherwise measure the string itself.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(encoded.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, encoded.c_str());
        // No "100 continue" round trip for larger forms; the server answers at once.
        t->headers = curl_slist_append(t->headers, "Expect:");
        t->headers =
            curl_slist_append(t->headers, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    }
    // The transfer is not in `active_` yet, so neither `poll` nor the destructor would free its
    // handles; that happens here.
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
        curl_easy_cleanup(e);
        curl_slist_free_all(t->headers);
        t->easy = nullptr;
        t->headers = nullptr;
        t->complete(HttpOutcome::ConnectionError, "cannot start the transfer");
        return call;
    }
    // Keyed by the easy handle, which is what curl reports on completion. The client's reference
    // moves into the map and `call` holds a second one, so a count of 1 later means that the
    // callers are gone.
    active_.emplace(e, std::move(t));
    return call;
}

void HttpClient::poll() {
    if (!multi_) return;
    auto* multi = static_cast<CURLM*>(multi_);
    // Transfers nobody waits for any more (their routine's object is gone) or cancelled ones go first.
    for (auto it = active_.begin(); it != active_.end();) {
        HttpTransfer& t = *it->second;
        if (it->second.use_count() == 1 || t.state->finished) {
            curl_multi_remove_handle(multi, t.easy);
            curl_easy_cleanup(t.easy);
            curl_slist_free_all(t.headers);
            t.easy = nullptr;
            t.headers = nullptr;
            // Leaves an already cancelled transfer as it is; only a released one gets this outcome
            // here.
            t.complete(HttpOutcome::Cancelled, "released");
            it = active_.erase(it);
        } else {
            ++it;
        }
    }
    if (active_.empty()) return;
    int running = 0;
    // Does whatever the sockets allow now and returns. Ended transfers are then read from the
    // message queue.
    curl_multi_perform(multi, &running);
    int queued = 0;
    // `finish` receives copies of the handle and result, because the message is no longer valid
    // once its handle is removed.
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
        if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
}

void HttpClient::finish(void* easyHandle, int curlCode) {
    auto* easy = static_cast<CURL*>(easyHandle);
    auto it = active_.find(easy);
    if (it == active_.end()) return;
    // Held locally before the map entry is erased, so the transfer and the buffers curl points to
    // last until the handle is cleaned up.
    std::shared_ptr<HttpTransfer> t = std::move(it->second);
    active_.erase(it);
    const auto code = static_cast<CURLcode>(curlCode);

    // Status and timing must be read before the easy handle is cleaned up. The status stays 0 when
    // no answer arrived.
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t totalUs = 0;
    curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &totalUs);
    t->response.status = status;
    t->response.roundTripMs = static_cast<int>(totalUs / 1000);

    if (code == CURLE_OK) {
        if (status >= 200 && status < 300)
            t->complete(HttpOutcome::Success, "");
        else
            t->complete(HttpOutcome::ProtocolError, "HTTP " + std::to_string(status));
    } else if (t->overCap || code == CURLE_FILESIZE_EXCEEDED) {
        // Reaching the cap shows up in curl as a write error, which `outcomeOf` would report as
        // ConnectionError, so it is handled before that mapping.
        t->complete(HttpOutcome::TooLarge,
                    "answer larger than " + std::to_string(t->request.maxAnswerBytes) + " bytes");
    } else {
        // The error buffer usually says more than the code's general text, which serves when the
        // buffer is empty.
        std::string why = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(code);
        t->complete(outcomeOf(code), std::move(why));
    }
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(t->headers);
    t->easy = nullptr;
    t->headers = nullptr;
}

}  // namespace engine
