#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace loadtest {

// Incremental HTTP/1.1 response reader: Content-Length, chunked, or body up to the close.
class HttpResponse {
public:
    enum class State { Incomplete, Complete, Invalid };

    // Feeds received bytes; bytes after a complete response are an error (no pipelining here).
    State feed(std::string_view bytes);
    // The peer closed: completes a body that runs to the close, otherwise Invalid if partial.
    State finishOnClose();
    void reset();

    State state() const { return state_; }
    int status() const { return status_; }
    const std::string& body() const { return body_; }
    bool keepAlive() const { return keepAlive_; }
    bool receivedAnything() const { return !raw_.empty() || headersDone_; }
    const std::string& error() const { return error_; }

private:
    State fail(std::string why);
    bool parseHeaders(std::string_view head);
    State parseBody();

    State state_ = State::Incomplete;
    std::string raw_;  // bytes not yet consumed
    std::string body_;
    std::string error_;
    int status_ = 0;
    bool headersDone_ = false;
    bool chunked_ = false;
    bool untilClose_ = false;
    bool keepAlive_ = true;
    size_t contentLength_ = 0;
    size_t chunkLeft_ = 0;
    bool inChunkData_ = false;
};

}  // namespace loadtest
