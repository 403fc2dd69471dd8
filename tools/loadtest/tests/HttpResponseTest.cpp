#include "tools/loadtest/src/HttpResponse.h"

#include <gtest/gtest.h>

namespace loadtest {
namespace {

using State = HttpResponse::State;

TEST(HttpResponse, ContentLengthAcrossReads) {
    const std::string raw =
        "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nContent-Type: text/plain\r\n\r\nConfig?2000";
    HttpResponse r;
    for (size_t i = 0; i + 1 < raw.size(); ++i) ASSERT_EQ(r.feed(raw.substr(i, 1)), State::Incomplete) << i;
    EXPECT_EQ(r.feed(raw.substr(raw.size() - 1)), State::Complete);
    EXPECT_EQ(r.status(), 200);
    EXPECT_EQ(r.body(), "Config?2000");
    EXPECT_TRUE(r.keepAlive());
}

TEST(HttpResponse, ChunkedBody) {
    HttpResponse r;
    EXPECT_EQ(r.feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nAuth?\r\n"),
              State::Incomplete);
    EXPECT_EQ(r.feed("3;x=y\r\n1|x\r\n0\r\n"), State::Incomplete);
    EXPECT_EQ(r.feed("\r\n"), State::Complete);
    EXPECT_EQ(r.body(), "Auth?1|x");
}

TEST(HttpResponse, KeepAliveFollowsVersionAndHeader) {
    HttpResponse close;
    close.feed("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(close.state(), State::Complete);
    EXPECT_FALSE(close.keepAlive());

    HttpResponse untilClose;
    EXPECT_EQ(untilClose.feed("HTTP/1.0 200 OK\r\n\r\nbody"), State::Incomplete);
    EXPECT_EQ(untilClose.finishOnClose(), State::Complete);
    EXPECT_EQ(untilClose.body(), "body");
    EXPECT_FALSE(untilClose.keepAlive());
}

TEST(HttpResponse, BrokenResponsesAreInvalid) {
    const std::string_view cases[] = {
        "HTTP/2 200 OK\r\n\r\n",
        "HTTP/1.1 2x0 OK\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
        "HTTP/1.1 200 OK\r\nno colon\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabc",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY",
    };
    for (std::string_view raw : cases) {
        HttpResponse r;
        EXPECT_EQ(r.feed(raw), State::Invalid) << raw;
        EXPECT_FALSE(r.error().empty());
    }
    HttpResponse cut;
    cut.feed("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    EXPECT_EQ(cut.finishOnClose(), State::Invalid);
}

}  // namespace
}  // namespace loadtest
