#include "tools/loadtest/src/Options.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <map>

namespace loadtest {

namespace {

template <typename T>
bool parseIn(const std::string& text, T& out, T low, T high) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
    out = value;
    return true;
}

bool fail(const std::string& message) {
    std::fprintf(stderr, "oc-loadtest: error: %s\n", message.c_str());
    return false;
}

}  // namespace

std::string usage() {
    return R"(oc-loadtest: simulated game clients against the game server on loopback.
  --mode paced|flat|static|login  paced players (default), flat out over fixed connections,
                           flat out to a static path (another server), or log in again
                           every account of --accounts-in and check its user id
  --host 127.0.0.1 --port N --game-folder NAME (default opencity)
  --players N (1..100000, default 100)   --rooms M (default players/25)
  --connections K          keep-alive connections (default 16 paced, 32 flat out)
  --threads N              client threads (1..64, default 2)
  --duration-s S           run time (0.1..600, default 10); the run stops by itself
  --max-requests N         stop after N requests (default: no limit)
  --ramp-s S               spread the paced players' log-ins over S seconds
  --timeout-ms N           per request (default 5000)
  --seed N                 players' identifiers follow from it (default 1)
  --room-change-chance P   share of reports carrying room changes (default 0.05)
  --static-path PATH       path for --mode static (default /room.txt)
  --accounts-out FILE      append "identifier user-id" for every confirmed log-in
  --accounts-in FILE       accounts to check in --mode login
  --dump-answer FILE       save one room-data answer body
Exit status: 0 when no request failed, 1 on errors, 2 on bad arguments.
)";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args) {
    Options o;
    using Setter = std::function<bool(const std::string&)>;
    const std::map<std::string, Setter> setters = {
        {"--mode",
         [&](const std::string& v) {
             static const std::map<std::string, Mode> modes = {{"paced", Mode::Paced},
                                                               {"flat", Mode::Flat},
                                                               {"static", Mode::Static},
                                                               {"login", Mode::Login}};
             const auto it = modes.find(v);
             if (it == modes.end()) return false;
             o.mode = it->second;
             return true;
         }},
        {"--host",
         [&](const std::string& v) {
             // Loopback only: this tool must never load someone else's machine.
             if (v != "127.0.0.1" && v != "localhost")
                 return fail("--host must be 127.0.0.1 (loopback only)");
             o.host = "127.0.0.1";
             return true;
         }},
        {"--port", [&](const std::string& v) { return parseIn(v, o.port, 1, 65535); }},
        {"--game-folder",
         [&](const std::string& v) {
             if (v.empty() || v.find_first_of("/?#% ") != std::string::npos) return false;
             o.gameFolder = v;
             return true;
         }},
        {"--static-path",
         [&](const std::string& v) {
             if (v.empty() || v[0] != '/' || v.find_first_of(" \r\n") != std::string::npos) return false;
             o.staticPath = v;
             return true;
         }},
        {"--players", [&](const std::string& v) { return parseIn(v, o.players, 1, 100000); }},
        {"--rooms", [&](const std::string& v) { return parseIn(v, o.rooms, 1, 100000); }},
        {"--connections", [&](const std::string& v) { return parseIn(v, o.connections, 1, 20000); }},
        {"--threads", [&](const std::string& v) { return parseIn(v, o.threads, 1, 64); }},
        {"--duration-s", [&](const std::string& v) { return parseIn(v, o.durationS, 0.1, 600.0); }},
        {"--ramp-s", [&](const std::string& v) { return parseIn(v, o.rampS, 0.0, 600.0); }},
        {"--max-requests",
         [&](const std::string& v) { return parseIn<uint64_t>(v, o.maxRequests, 1, UINT64_MAX); }},
        {"--timeout-ms", [&](const std::string& v) { return parseIn(v, o.timeoutMs, 10, 120000); }},
        {"--seed", [&](const std::string& v) { return parseIn<uint64_t>(v, o.seed, 0, UINT64_MAX); }},
        {"--room-change-chance",
         [&](const std::string& v) { return parseIn(v, o.roomChangeChance, 0.0, 1.0); }},
        {"--accounts-out", [&](const std::string& v) { return !(o.accountsOut = v).empty(); }},
        {"--accounts-in", [&](const std::string& v) { return !(o.accountsIn = v).empty(); }},
        {"--dump-answer", [&](const std::string& v) { return !(o.dumpAnswer = v).empty(); }},
    };
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            o.help = true;
            return o;
        }
        const auto it = setters.find(args[i]);
        if (it == setters.end()) {
            fail("unknown argument " + args[i]);
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            fail(args[i] + " needs a value");
            return std::nullopt;
        }
        if (!it->second(args[i + 1])) {
            fail("bad value for " + args[i] + ": " + args[i + 1]);
            return std::nullopt;
        }
        i += 1;  // past the value
    }
    if (o.mode == Mode::Login && o.accountsIn.empty()) {
        fail("--mode login needs --accounts-in");
        return std::nullopt;
    }
    if (o.rooms == 0) o.rooms = (o.players + 24) / 25;
    if (o.connections == 0) o.connections = o.mode == Mode::Paced || o.mode == Mode::Login ? 16 : 32;
    if (o.threads > o.connections) o.threads = o.connections;
    return o;
}

}  // namespace loadtest
