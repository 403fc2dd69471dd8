#include "tools/loadtest/src/Options.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace loadtest {

namespace {

bool fail(const std::string& message) {
    std::fprintf(stderr, "oc-loadtest: error: %s\n", message.c_str());
    return false;
}

// CLI11 converts "nan" and "inf" to numbers, and NaN passes every range check.
const CLI::Validator kFinite(
    [](std::string& s) -> std::string {
        const double v = std::strtod(s.c_str(), nullptr);
        return std::isfinite(v) ? std::string() : "must be a finite number, not " + s;
    },
    "", "Finite");

// CLI11 reads "-3" into an unsigned number as a huge one.
const CLI::Validator kWhole(
    [](std::string& s) -> std::string {
        const bool digits = !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
        return digits ? std::string() : "needs a whole number >= 0, not " + s;
    },
    "", "Whole");

void define(CLI::App& app, Options& o) {
    app.set_help_flag();
    app.add_flag("-h,--help", o.help, "this text");
    const std::map<std::string, Mode> modes = {
        {"paced", Mode::Paced}, {"flat", Mode::Flat}, {"static", Mode::Static}, {"login", Mode::Login}};
    app.add_option_function<std::string>(
           "--mode", [&o, modes](const std::string& v) { o.mode = modes.at(v); },
           "paced players (default), flat out over fixed connections, flat out to a static path\n"
           "(another server), or log in again every account of --accounts-in and check its user id")
        ->check(CLI::IsMember({"paced", "flat", "static", "login"}).description(""))
        ->type_name("paced|flat|static|login");
    const std::map<std::string, AttackKind> attacks = {{"none", AttackKind::None},
                                                       {"login-storm", AttackKind::LoginStorm},
                                                       {"slow", AttackKind::SlowSenders},
                                                       {"room-flood", AttackKind::RoomFlood}};
    app.add_option_function<std::string>(
           "--attack", [&o, attacks](const std::string& v) { o.attack = attacks.at(v); },
           "a hostile client beside the players, for the whole run: new accounts back to back\n"
           "(login-storm), connections that trickle a header (slow), or one account asking for new rooms\n"
           "back to back (room-flood); the players' figures show what it costs them")
        ->check(CLI::IsMember({"none", "login-storm", "slow", "room-flood"}).description(""))
        ->type_name("none|login-storm|slow|room-flood");
    app.add_option("--attackers", o.attackers, "connections of the attack (1..20000, default 100)")
        ->check(CLI::Range(1, 20000));
    app.add_option("--attack-from", o.attackFrom,
                   "loopback source address of the attack (default 127.0.0.2: not the players' address)")
        ->check([](const std::string& v) {
            return v.rfind("127.", 0) == 0 ? std::string() : std::string("must be a 127.x.y.z address");
        });
    app.add_option("--host", o.host, "server address; loopback only (127.0.0.1 or localhost)")
        ->check([](const std::string& v) {
            // Loopback only: this tool must never load someone else's machine.
            return v == "127.0.0.1" || v == "localhost" ? std::string()
                                                        : std::string("must be 127.0.0.1 (loopback only)");
        });
    app.add_option("--port", o.port, "server port (default 8080)")->check(CLI::Range(1, 65535));
    app.add_option("--game-folder", o.gameFolder, "the game's path segment (default opencity)")
        ->check([](const std::string& v) {
            return v.empty() || v.find_first_of("/?#% ") != std::string::npos
                       ? std::string("must be one plain path segment")
                       : std::string();
        });
    app.add_option("--players", o.players, "simulated players (1..100000, default 100)")
        ->check(CLI::Range(1, 100000));
    app.add_option("--rooms", o.rooms, "rooms (1..100000, default players/25)")->check(CLI::Range(1, 100000));
    app.add_option("--connections", o.connections, "keep-alive connections (default 16 paced, 32 flat out)")
        ->check(CLI::Range(1, 20000));
    app.add_option("--threads", o.threads, "client threads (1..64, default 2)")->check(CLI::Range(1, 64));
    app.add_option("--duration-s", o.durationS, "run time (0.1..600, default 10); the run stops by itself")
        ->check(kFinite & CLI::Range(0.1, 600.0));
    app.add_option("--max-requests", o.maxRequests, "stop after N requests (default: no limit)")
        ->check(kWhole & CLI::Range(uint64_t{1}, UINT64_MAX));
    app.add_option("--steady-after-s", o.steadyAfterS,
                   "also count the reports due after S seconds apart, past the log-ins (0..3600)")
        ->check(kFinite & CLI::Range(0.0, 3600.0));
    app.add_option("--ramp-s", o.rampS, "spread the paced players' log-ins over S seconds (0..600)")
        ->check(kFinite & CLI::Range(0.0, 600.0));
    app.add_option("--timeout-ms", o.timeoutMs, "per request (10..120000, default 5000)")
        ->check(CLI::Range(10, 120000));
    app.add_option("--seed", o.seed, "players' identifiers follow from it (default 1)")->check(kWhole);
    app.add_option("--room-change-chance", o.roomChangeChance,
                   "share of reports carrying room changes (0..1, default 0.05)")
        ->check(kFinite & CLI::Range(0.0, 1.0));
    app.add_option("--static-path", o.staticPath, "path for --mode static (default /room.txt)")
        ->check([](const std::string& v) {
            return v.empty() || v[0] != '/' || v.find_first_of(" \r\n") != std::string::npos
                       ? std::string("must be an absolute path without blanks")
                       : std::string();
        });
    app.add_option("--accounts-out", o.accountsOut,
                   "append \"identifier user-id\" for every confirmed log-in")
        ->check([](const std::string& v) {
            return v.empty() ? std::string("needs a file name") : std::string();
        });
    app.add_option("--accounts-in", o.accountsIn, "accounts to check in --mode login")
        ->check([](const std::string& v) {
            return v.empty() ? std::string("needs a file name") : std::string();
        });
    app.add_option("--dump-answer", o.dumpAnswer, "save one room-data answer body")
        ->check([](const std::string& v) {
            return v.empty() ? std::string("needs a file name") : std::string();
        });
}

}  // namespace

std::string usage() {
    Options o;
    CLI::App app(
        "oc-loadtest: simulated game clients against the game server on loopback.\n"
        "Exit status: 0 when no request failed, 1 on errors, 2 on bad arguments.",
        "oc-loadtest");
    define(app, o);
    return app.help();
}

std::optional<Options> parseOptions(const std::vector<std::string>& args) {
    Options o;
    CLI::App app("oc-loadtest", "oc-loadtest");
    define(app, o);
    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        fail(e.what());
        return std::nullopt;
    }
    if (o.help) return o;
    if (o.host == "localhost") o.host = "127.0.0.1";
    if (o.mode == Mode::Login && o.accountsIn.empty()) {
        fail("--mode login needs --accounts-in");
        return std::nullopt;
    }
    if (o.rooms == 0) o.rooms = (o.players + 24) / 25;
    if (o.connections == 0) o.connections = o.mode == Mode::Paced || o.mode == Mode::Login ? 16 : 32;
    if (o.threads > o.connections) {
        std::fprintf(stderr, "oc-loadtest: --threads %d lowered to %d, one per connection\n", o.threads,
                     o.connections);
        o.threads = o.connections;
    }
    return o;
}

}  // namespace loadtest
