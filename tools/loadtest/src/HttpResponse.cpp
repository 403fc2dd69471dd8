#include "tools/loadtest/src/HttpResponse.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace loadtest {

namespace {

constexpr size_t kMaxHead = 16 * 1024;
constexpr size_t kMaxBody = 64 * 1024 * 1024;

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

void HttpResponse::reset() {
    *this = HttpResponse();
}

HttpResponse::State HttpResponse::fail(std::string why) {
    error_ = std::move(why);
    return state_ = State::Invalid;
}

HttpResponse::State HttpResponse::feed(std::string_view bytes) {
    if (state_ == State::Invalid) return state_;
    if (state_ == State::Complete) return bytes.empty() ? state_ : fail("bytes after a complete response");
    raw_.append(bytes);
    if (!headersDone_) {
        const size_t end = raw_.find("\r\n\r\n");
        if (end == std::string::npos) {
            return raw_.size() > kMaxHead ? fail("response head too long") : state_;
        }
        if (!parseHeaders(std::string_view(raw_).substr(0, end))) return state_;
        raw_.erase(0, end + 4);
        headersDone_ = true;
    }
    return parseBody();
}

bool HttpResponse::parseHeaders(std::string_view head) {
    size_t lineEnd = head.find("\r\n");
    std::string_view statusLine = head.substr(0, lineEnd);
    if (statusLine.substr(0, 7) != "HTTP/1." || statusLine.size() < 12 || statusLine[8] != ' ') {
        fail("bad status line");
        return false;
    }
    const bool http10 = statusLine[7] == '0';
    keepAlive_ = !http10;
    const auto [p, ec] = std::from_chars(statusLine.data() + 9, statusLine.data() + 12, status_);
    if (ec != std::errc() || p != statusLine.data() + 12) {
        fail("bad status code");
        return false;
    }
    bool haveLength = false;
    while (lineEnd != std::string_view::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            fail("header line without \":\"");
            return false;
        }
        const std::string_view name = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        if (equalsNoCase(name, "content-length")) {
            const auto [q, e] = std::from_chars(value.data(), value.data() + value.size(), contentLength_);
            if (e != std::errc() || q != value.data() + value.size() || contentLength_ > kMaxBody) {
                fail("bad Content-Length");
                return false;
            }
            haveLength = true;
        } else if (equalsNoCase(name, "transfer-encoding")) {
            chunked_ = equalsNoCase(value, "chunked");
        } else if (equalsNoCase(name, "connection")) {
            if (equalsNoCase(value, "close")) keepAlive_ = false;
            if (equalsNoCase(value, "keep-alive")) keepAlive_ = true;
        }
    }
    untilClose_ = !chunked_ && !haveLength;
    if (untilClose_) keepAlive_ = false;
    return true;
}

HttpResponse::State HttpResponse::parseBody() {
    if (untilClose_) {
        body_.append(raw_);
        raw_.clear();
        return body_.size() > kMaxBody ? fail("body too long") : state_;
    }
    if (!chunked_) {
        if (raw_.size() < contentLength_) return state_;
        if (raw_.size() > contentLength_) return fail("bytes after the body");
        body_ = std::move(raw_);
        raw_.clear();
        return state_ = State::Complete;
    }
    while (true) {
        if (inChunkData_) {
            if (raw_.size() < chunkLeft_ + 2) return state_;
            if (raw_.compare(chunkLeft_, 2, "\r\n") != 0) return fail("chunk without CRLF");
            body_.append(raw_, 0, chunkLeft_);
            raw_.erase(0, chunkLeft_ + 2);
            inChunkData_ = false;
            continue;
        }
        const size_t end = raw_.find("\r\n");
        if (end == std::string::npos) return raw_.size() > 64 ? fail("bad chunk size line") : state_;
        std::string_view sizeText = std::string_view(raw_).substr(0, end);
        sizeText = sizeText.substr(0, sizeText.find(';'));
        size_t size = 0;
        const auto [q, e] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
        if (e != std::errc() || q != sizeText.data() + sizeText.size()) return fail("bad chunk size");
        if (size == 0) {
            // Trailers are not used by the servers we talk to; accept only the empty trailer.
            if (raw_.size() < end + 4) return state_;
            if (raw_.compare(end + 2, 2, "\r\n") != 0) return fail("unexpected chunk trailer");
            if (raw_.size() > end + 4) return fail("bytes after the body");
            raw_.clear();
            return state_ = State::Complete;
        }
        if (body_.size() + size > kMaxBody) return fail("body too long");
        raw_.erase(0, end + 2);
        chunkLeft_ = size;
        inChunkData_ = true;
    }
}

HttpResponse::State HttpResponse::finishOnClose() {
    if (state_ != State::Incomplete) return state_;
    if (headersDone_ && untilClose_) return state_ = State::Complete;
    return fail(receivedAnything() ? "connection closed mid-response"
                                   : "connection closed before a response");
}

}  // namespace loadtest
