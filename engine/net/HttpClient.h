#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"

namespace engine {

using FormFields = std::vector<std::pair<std::string, std::string>>;

enum class HttpMethod { Get, Post };

struct HttpRequest {
    HttpMethod method = HttpMethod::Post;
    std::string url;
    FormFields form;                   // the URL-encoded body of a POST; the query of a GET
    double timeoutSeconds = 10;        // whole transfer, connecting included
    size_t maxAnswerBytes = 4u << 20;  // a longer answer is cut and reported as TooLarge
};

enum class HttpOutcome {
    Success,          // an answer with a 2xx status
    ConnectionError,  // no route, refused, reset, DNS, TLS handshake or certificate failure
    ProtocolError,    // an answer with a status outside 2xx, or a broken HTTP stream
    Timeout,
    TooLarge,
    Refused,    // the client's policy did not let the request leave (plain HTTP off loopback, bad URL)
    Cancelled,  // the client was destroyed or the request released before its answer
};

const char* httpOutcomeName(HttpOutcome outcome);

struct HttpResponse {
    HttpOutcome outcome = HttpOutcome::Cancelled;
    long status = 0;      // HTTP status, 0 when no answer arrived
    std::string body;     // what arrived, also on failure (cut at the cap for TooLarge)
    std::string error;    // human-readable cause; empty on success
    int roundTripMs = 0;  // wall time from sending to the end of the answer
    bool ok() const { return outcome == HttpOutcome::Success; }
};

struct HttpClientSettings {
    // Plain HTTP is sent only to loopback addresses unless this is set; everything else must be HTTPS,
    // verified against the system's CA store. Unset: the process-wide `HttpClient::AllowInsecureHttp`.
    std::optional<bool> allowInsecureHttp;
    // PEM file of certificate authorities to trust instead of the system store (a self-hosted server's
    // own CA); empty: the system store.
    std::string caFile;
    long maxConnections = 8;  // per host, kept alive in the pool for reuse
    std::string userAgent = "OpenCity";
};

namespace detail {
struct HttpTransfer;
}

// One request in flight. Copies share it; `co_await call` in a routine waits for the answer and gives
// the HttpResponse. When the last copy goes away before the answer (its routine's object was destroyed),
// the client drops the transfer on its next poll.
class HttpCall {
public:
    HttpCall() = default;
    explicit HttpCall(std::shared_ptr<detail::HttpTransfer> t) : t_(std::move(t)) {}

    bool valid() const { return t_ != nullptr; }
    bool done() const;
    const HttpResponse& response() const;  // meaningful once done()
    // Stops the transfer now; the response becomes Cancelled. Does nothing once done.
    void cancel();

    std::shared_ptr<RoutineState> completion() const;
    HttpResponse result() const { return valid() ? response() : HttpResponse{}; }

private:
    std::shared_ptr<detail::HttpTransfer> t_;
};

// An HTTP/1.1 client on libcurl's multi interface: no call ever blocks. `poll()` does one non-blocking
// pass (send, receive, complete); a client made while a world is current registers it as a frame hook,
// so answers are delivered on the main thread before routines resume. Connections to the same host are
// kept alive and reused. Main thread only.
class HttpClient {
public:
    // Process-wide permission for plain HTTP to non-loopback hosts (the app's --allow-insecure-http).
    static Static<bool> AllowInsecureHttp;

    explicit HttpClient(HttpClientSettings settings = {});
    ~HttpClient();  // cancels every transfer in flight
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpCall send(HttpRequest request);
    HttpCall post(std::string url, FormFields form, double timeoutSeconds = 10);
    HttpCall get(std::string url, double timeoutSeconds = 10);

    void poll();
    size_t inFlight() const { return active_.size(); }

    // application/x-www-form-urlencoded, UTF-8 bytes percent-encoded (RFC 3986 unreserved kept).
    static std::string encodeForm(const FormFields& form);
    // The policy check: empty when the URL may be requested, else why not.
    std::string refusalReason(std::string_view url) const;
    static bool isLoopbackHost(std::string_view host);

private:
    void finish(void* easy, int curlCode);
    bool insecureAllowed() const;

    HttpClientSettings settings_;
    void* multi_ = nullptr;
    std::unordered_map<void*, std::shared_ptr<detail::HttpTransfer>> active_;
    FrameHookToken hook_;
};

}  // namespace engine
