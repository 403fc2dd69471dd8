/*
 * Runs a small HTTP server on a free loopback port so that translation code can be tested over
 * real requests. The constructor registers the one route, starts the listening thread and returns
 * once the server accepts requests; the destructor stops it again. Each request is recorded first,
 * then either refused with a 503 while failures are left or answered in the current mode, with a
 * good or a deliberately bad body. The handler runs on server threads, so the recorded requests,
 * the mode and the failure count are shared under one mutex.
 */
#pragma once
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace translate_test {

// A local stand-in for the translation service, answering in its array form. Texts come back in capitals;
// a text of two sentences comes back as two segments.
class FakeTranslator {
public:
    enum class Mode { Good, Malformed, CutShort, DropPiece, Slow, NotFound, Apostrophes, NoPlaceholder };

    struct Seen {
        std::string tl, q, client, sl, dt, rawQuery;
    };

    FakeTranslator() {
        http.set_tcp_nodelay(true);
        http.Get("/translate_a/single", [this](const httplib::Request& req, httplib::Response& res) {
            Seen s{req.get_param_value("tl"), req.get_param_value("q"),  req.get_param_value("client"),
                   req.get_param_value("sl"), req.get_param_value("dt"), req.target};
            Mode m;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Recorded before any failure is decided, so refused tries count in requests()
                // too.
                seen.push_back(s);
                m = mode;
                if (m == Mode::DropPiece && seen.size() > 1)
                    m = Mode::Good;  // only the first answer is short
                if (failFirst > 0) {
                    --failFirst;
                    res.status = 503;
                    res.set_content("busy", "text/plain");
                    return;
                }
            }
            // Called after the lock is released, so a slow answer does not hold up requests() or
            // set().
            answer(m, s, res);
        });
        // Binding before the thread starts makes the port known, so base() is valid as soon as the
        // constructor returns.
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeTranslator() {
        // stop() makes listen_after_bind() return; without it the join would wait forever.
        http.stop();
        thread.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::vector<Seen> requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    void set(Mode m, int failures = 0) {
        std::lock_guard<std::mutex> lock(mutex);
        mode = m;
        failFirst = failures;
    }

    static std::string quote(const std::string& s) {
        std::string out = "\"";
        for (char c : s) {
            // Escapes just the quote, the backslash and the line feed; other control characters
            // would go into the JSON string raw.
            if (c == '"' || c == '\\') out += '\\';
            if (c == '\n') {
                out += "\\n";
                continue;
            }
            out += c;
        }
        return out + "\"";
    }
    // What the fake makes of a text: its letters in capitals; separators, markers and placeholders kept.
    static std::string translate(std::string text) {
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return text;
    }

    httplib::Server http;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::vector<Seen> seen;
    Mode mode = Mode::Good;
    int failFirst = 0;
    std::chrono::milliseconds slow{1500};

private:
    void answer(Mode m, const Seen& s, httplib::Response& res) {
        std::string translated = translate(s.q);
        // Removing the last separator merges two texts: A'B'C becomes A'BC, two pieces where three
        // were sent.
        if (m == Mode::DropPiece && translated.rfind('\'') != std::string::npos)
            translated.erase(translated.rfind('\''));
        // Adds one separator too many, so three joined texts come back as four pieces.
        if (m == Mode::Apostrophes) translated = "l'" + translated;
        if (m == Mode::NoPlaceholder) {
            for (size_t p; (p = translated.find("{0}")) != std::string::npos;) translated.erase(p, 3);
        }
        // One segment per sentence, as the service does.
        std::string segments;
        const size_t dot = translated.find(". ");
        if (dot != std::string::npos) {
            // The cut falls after the space, so joining the segments gives back the exact text.
            segments = "[" + quote(translated.substr(0, dot + 2)) + ",\"src1\",null,null,10]," + "[" +
                       quote(translated.substr(dot + 2)) + ",\"src2\",null,null,10]";
        } else {
            segments = "[" + quote(translated) + "," + quote(s.q) + ",null,null,10]";
        }
        std::string body = "[[" + segments + ",[null,null,\"translit\"]],null,\"en\",null,null,null,1,[]]";
        switch (m) {
            case Mode::Malformed:
                body = "<html>rate limited</html>";
                break;
            case Mode::CutShort:
                body = body.substr(0, body.size() / 2);
                break;
            case Mode::Slow:
                // The good body still follows; the mode fails only a client whose timeout is
                // shorter than the wait.
                std::this_thread::sleep_for(slow);
                break;
            case Mode::NotFound:
                res.status = 404;
                break;
            default:
                break;
        }
        res.set_content(body, "application/json; charset=utf-8");
    }
};

}  // namespace translate_test
