/*
 * Turns command-line arguments and OPENCITY_ variables into one checked Options value. makeApp
 * describes the flags on a CLI11 parser bound to an Options object, and parseOptions builds such
 * parsers for the arguments alone, for one variable at a time, and for both together. Validators
 * judge single values, while rules that span several values are checked after the last parse. The
 * result carries the options, a help request or an error text.
 */
#include "server/core/Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <string_view>

namespace server {
namespace {

// The cast to unsigned char is needed because isalnum is undefined for a negative char, which a
// non-ASCII byte can be.
bool validName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    return true;
}

// One remote configuration entry, "KEY=VALUE"; the game refuses a whole answer with one bad entry.
bool validConfigEntry(const std::string& s) {
    // The first '=' splits the entry, so a value may itself contain '='. For "a=b=c" eq is 1, the
    // key is "a", and the value length is 5 - 1 - 1 = 3.
    const auto eq = s.find('=');
    // An empty key is refused, but an empty value is not: "k=" leaves a value length of 0.
    if (eq == std::string::npos || eq == 0 || eq > 40 || s.size() - eq - 1 > 200) return false;
    for (size_t i = 0; i < eq; ++i) {
        const char c = s[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '-') return false;
    }
    for (size_t i = eq + 1; i < s.size(); ++i) {
        const char c = s[i];
        // A byte above 127 is negative where char is signed and greater than 0x7E where it is not,
        // so it is refused either way.
        if (c < 0x20 || c > 0x7E || c == '&' || c == '?') return false;
    }
    return true;
}

// The whole remote configuration as the game reads it: it refuses an answer with a key twice, more
// than 64 entries or more than 4096 bytes, so every client would run on its defaults.
std::string remoteConfigProblem(const std::vector<std::string>& entries) {
    // These rules need the whole list, so no validator for a single entry can check them. An empty
    // return means that no problem was found.
    constexpr size_t kMaxEntries = 64, kMaxBytes = 4096;
    if (entries.size() > kMaxEntries)
        return "--remote-config: " + std::to_string(entries.size()) + " entries, the game reads at most " +
               std::to_string(kMaxEntries);
    // Three entries of 10 bytes count as 32, since two separators join them. The empty list is
    // handled apart because size() - 1 would wrap around to a huge number.
    size_t bytes = entries.empty() ? 0 : entries.size() - 1;  // the '&' between entries
    // The views point into the strings of entries, which outlive this vector, so no key is copied.
    std::vector<std::string_view> keys;
    for (const std::string& entry : entries) {
        bytes += entry.size();
        keys.push_back(std::string_view(entry).substr(0, entry.find('=')));
    }
    if (bytes > kMaxBytes)
        return "--remote-config: " + std::to_string(bytes) + " bytes in all, the game reads at most " +
               std::to_string(kMaxBytes);
    // Sorting puts equal keys side by side, which is what adjacent_find needs to see a duplicate.
    // Only the views move; the entries keep their order.
    std::sort(keys.begin(), keys.end());
    if (auto twice = std::adjacent_find(keys.begin(), keys.end()); twice != keys.end())
        return "--remote-config: key " + std::string(*twice) + " given twice";
    return {};
}

// The host is held without brackets, as parseEndpoint leaves it.
struct Endpoint {
    std::string host;
    int port = 0;
};

// "HOST:PORT", with an IPv6 host in brackets ("[::1]:0").
std::optional<Endpoint> parseEndpoint(const std::string& text) {
    // Taking the last colon splits "[::1]:0" into "[::1]" and "0". A colon at position 0 means
    // there is no host, so ":8080" is refused.
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::string host = text.substr(0, colon), portText = text.substr(colon + 1);
    if (host.front() == '[') {
        // Three characters are the least that leave something between the brackets, so "[]" is
        // refused.
        if (host.size() < 3 || host.back() != ']') return std::nullopt;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return std::nullopt;  // a bare IPv6 address is ambiguous with its port
    }
    // from_chars skips no spaces and reports overflow through ec. Because end must also reach the
    // last character, "80x" is refused, and the range test turns away "-1" and "65536".
    int port = -1;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || port < 0 ||
        port > 65535)
        return std::nullopt;
    return Endpoint{host, port};
}

// CLI11 takes an empty string from a validator as success and any other string as the error text,
// so these lambdas return the complaint itself.
const CLI::Validator kEndpoint(
    [](std::string& v) { return parseEndpoint(v) ? std::string() : "expected HOST:PORT or [IPv6]:PORT"; },
    "HOST:PORT");
const CLI::Validator kName(
    [](std::string& v) { return validName(v) ? std::string() : "expected 1..64 of [A-Za-z0-9_-]"; }, "NAME");
const CLI::Validator kConfigEntry(
    [](std::string& v) {
        return validConfigEntry(v)
                   ? std::string()
                   : "expected KEY=VALUE: KEY 1..40 of [A-Za-z0-9_.-], VALUE up to 200 printable "
                     "characters without '&' and '?'";
    },
    "KEY=VALUE");
const CLI::Validator kNonEmpty([](std::string& v) { return v.empty() ? "must not be empty" : std::string(); },
                               "");

// Every flag once, with its type, range and help; both passes of parseOptions build from it.
std::unique_ptr<CLI::App> makeApp(Options& o) {
    // The parser keeps references into o and writes through them while parsing, so o must outlive
    // every parse made with the returned app.
    auto app = std::make_unique<CLI::App>("The game server: accounts, rooms and room state over HTTP.",
                                          "opencity-server");
    app->footer("Every flag can also be set as OPENCITY_<FLAG> (upper case, '-' as '_'); a flag wins.");
    app->set_help_flag("--help,-h", "show this text");
    // Adds a flag that takes whole seconds and stores them in a millisecond field, so 10 becomes
    // 10000 ms. The inner callback copies the member pointer because it runs at parse time, long
    // after this helper has returned.
    auto seconds = [&](const char* name, std::chrono::milliseconds Options::*field, const char* help) {
        app->add_option_function<int>(
               name, [&o, field](const int& v) { o.*field = std::chrono::seconds(v); }, help)
            ->check(CLI::Range(1, 86400));
    };

    app->add_option_function<std::string>(
           "--listen",
           [&o](const std::string& v) {
               // CLI11 runs the check before the callback, so kEndpoint has already refused text
               // that does not parse. Without that check the dereference could hit an empty
               // optional.
               Endpoint e = *parseEndpoint(v);
               o.host = e.host;
               o.port = e.port;
           },
           "address to bind (default 0.0.0.0:8080; port 0 picks one; IPv6 as [::1]:8080)")
        ->check(kEndpoint);
    app->add_option("--game-folder", o.gameFolder,
                    "URL folder of the game: /NAME/setuper.php ... (default opencity)")
        ->check(kName);
    app->add_option("--db", o.dbPath,
                    "accounts: an SQLite file, or postgresql://... shared by several servers (default "
                    "opencity-server.db)")
        ->check(kNonEmpty);
    app->add_option("--rooms", o.roomsUri,
                    "rooms: redis://[:password@]host[:port][/db] shared by several servers (default: in "
                    "this process)")
        ->check(CLI::Validator(
            [](std::string& v) {
                // With start position 0, rfind can only match at the beginning, which makes this a
                // prefix test.
                return v.rfind("redis://", 0) == 0 ? std::string() : "expected redis://...";
            },
            "URI"));
    app->add_option("--report-period-ms", o.reportPeriodMs, "report period sent in Config (default 2000)")
        ->check(CLI::Range(50, 20000));
    app->add_option("--ticks-per-report", o.ticksPerReport, "ticks per report sent in Config (default 12)")
        ->check(CLI::Range(1, 30));
    app->add_option("--buffering-mult", o.bufferingMult, "buffering multiplier sent in Config (default 2)")
        ->check(CLI::Range(1, 5));
    // The flag may be repeated, but its variable is handed over as one argument:
    // OPENCITY_REMOTE_CONFIG holding a=1 becomes --remote-config=a=1.
    app->add_option(
           "--remote-config", o.remoteConfig,
           "an entry of the remote configuration the game loads, repeatable (default config_version=1)")
        ->check(kConfigEntry);
    app->add_option("--room-capacity", o.roomCapacity, "players per room (default 32)")
        ->check(CLI::Range(1, 1000));
    app->add_option("--max-rooms", o.maxRooms, "rooms held at once (default 1000)")
        ->check(CLI::Range(1, 100000));
    seconds("--player-timeout-s", &Options::playerTimeout,
            "a silent player leaves its room after this, at least three report periods (default 10)");
    seconds("--room-keep-s", &Options::roomKeep, "an empty room keeps its state this long (default 60)");
    app->add_option("--threads", o.threads, "HTTP I/O threads (default 0: one per core)")
        ->check(CLI::Range(0, 1024));
    app->add_option("--hash-threads", o.hashThreads,
                    "threads that hash passwords (default 0: half the cores, at most 4)")
        ->check(CLI::Range(0, 64));
    app->add_option_function<int>(
           "--login-wait-ms", [&o](const int& v) { o.loginWait = std::chrono::milliseconds(v); },
           "longest wait for the hashing pool before \"!busy\" (default 0: a second under the client's "
           "timeout)")
        ->check(CLI::Range(0, 60000));
    app->add_option("--hash-queue-per-address", o.hashQueuePerAddress,
                    "requests of one client address waiting for password hashing at once; more are "
                    "answered \"!busy\" (default 32)")
        ->check(CLI::Range(1, 512));
    // Both limits are size_t to match the field. The upper one is 64 * 1024 * 1024 = 67108864
    // bytes.
    app->add_option("--max-body", o.maxBody, "largest request body in bytes, chunked or not (default 65536)")
        ->check(CLI::Range(size_t{256}, size_t{64} * 1024 * 1024));
    app->add_option("--max-header-bytes", o.maxHeaderBytes,
                    "largest request line and headers together in bytes (default 8192)")
        ->check(CLI::Range(size_t{1024}, size_t{1024} * 1024));
    app->add_option("--max-connections", o.maxConnections, "open connections at most (default 10000)")
        ->check(CLI::Range(1, 1000000));
    app->add_option("--max-connections-per-address", o.maxConnectionsPerAddress,
                    "open connections per client address at most (default 256)")
        ->check(CLI::Range(1, 1000000));
    // IsMember lets only the two words through, so whatever is not "min" here is "interactive".
    app->add_option_function<std::string>(
           "--argon2",
           [&o](const std::string& v) { o.argon2 = v == "min" ? Argon2Cost::Min : Argon2Cost::Interactive; },
           "password hashing cost: interactive (production) or min (tests only)")
        ->check(CLI::IsMember({"interactive", "min"}));
    app->add_option("--keep-alive-s", o.keepAliveS,
                    "idle seconds a connection waits for its next request; at least three report periods "
                    "and a second (default 0: just that)")
        ->check(CLI::Range(0, 600));
    app->add_option("--keep-alive-max", o.keepAliveMax, "requests per kept-alive connection (default 1000)")
        ->check(CLI::Range(1, 1000000));
    app->add_option("--header-timeout-s", o.headerTimeoutS,
                    "request line and headers must arrive within this from their first byte (default 5)")
        ->check(CLI::Range(1, 120));
    app->add_option("--body-timeout-s", o.bodyTimeoutS,
                    "the body must arrive within this after the headers (default 10)")
        ->check(CLI::Range(1, 600));
    app->add_option("--write-timeout-s", o.writeTimeoutS, "an answer must be taken within this (default 5)")
        ->check(CLI::Range(1, 120));
    // A flag needs no value, yet CLI11 also accepts --reuse-port=true or =false, which is the form
    // its variable arrives in.
    app->add_flag("--reuse-port", o.reusePort, "bind with SO_REUSEPORT (several processes on one port)");
    app->add_option("--room-creates-per-minute", o.roomCreatesPerMinute,
                    "new rooms one account may open per minute (default 10)")
        ->check(CLI::Range(1, 100000));
    app->add_option("--accounts-per-address-hour", o.accountsPerAddressHour,
                    "new accounts one client address may make per hour (default 30)")
        ->check(CLI::Range(1, 10000000));
    app->add_option("--reads-per-second", o.readsPerSecond,
                    "room data and room list requests per client address and second (default 10)")
        ->check(CLI::Range(1, 1000000));
    app->add_option_function<std::string>(
           "--metrics-listen",
           [&o](const std::string& v) {
               // As with --listen, the dereference depends on the kEndpoint check. metricsPort
               // keeps its default of -1 unless this callback runs.
               Endpoint e = *parseEndpoint(v);
               o.metricsHost = e.host;
               o.metricsPort = e.port;
           },
           "separate address for /metrics (default: /metrics answers loopback peers only)")
        ->check(kEndpoint);
    app->add_option("--auth-fail-limit", o.authFailLimit,
                    "failed credential checks per address and login per window (default 20)")
        ->check(CLI::Range(1, 1000000));
    seconds("--auth-fail-window-s", &Options::authFailWindow, "window of the failure limit (default 60)");
    app->add_option("--real-ip-header", o.realIpHeader,
                    "header naming the client address, trusted from loopback peers (e.g. X-Real-IP)")
        ->check(kNonEmpty);
    app->add_option("--tls-cert", o.tlsCert, "PEM certificate: serve HTTPS (with --tls-key)")
        ->check(kNonEmpty);
    app->add_option("--tls-key", o.tlsKey, "PEM private key for --tls-cert")->check(kNonEmpty);
    return app;
}

// Takes the long name without its dashes: "max-body" becomes OPENCITY_MAX_BODY.
std::string envName(const std::string& flag) {
    std::string s = "OPENCITY_";
    for (char c : flag) s += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// CLI11 takes its arguments last first.
void parseInto(CLI::App& app, std::vector<std::string> args) {
    std::reverse(args.begin(), args.end());
    app.parse(std::move(args));
}

}  // namespace

ParseResult parseOptions(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
    ParseResult result;
    // First the command line alone, to learn which flags it sets: their variables are not read,
    // so a stale variable cannot stop a start whose flag is right.
    Options first;
    auto app = makeApp(first);
    // CLI11 derives its help request from ParseError, so that handler has to come first; otherwise
    // --help would be reported as an error.
    try {
        parseInto(*app, args);
    } catch (const CLI::CallForHelp&) {
        result.help = true;
        return result;
    } catch (const CLI::ParseError& e) {
        result.error = e.what();
        return result;
    }
    std::vector<std::string> fromEnv;
    for (const CLI::Option* option : app->get_options()) {
        // count() tells how often the command line gave this option. One given there is skipped,
        // and so is one without a long name, as no variable name can be built for it.
        if (option->get_lnames().empty() || option->count() > 0) continue;
        const std::string& name = option->get_lnames().front();
        if (name == "help") continue;
        auto it = env.find(envName(name));
        if (it == env.end()) continue;
        // Each variable is parsed alone into a throwaway Options, so a bad value can be reported
        // with the name of its variable instead of as a fault in the arguments.
        Options scratch;
        auto check = makeApp(scratch);
        try {
            // Joining name and value with '=' makes one argument, so a value that starts with '-'
            // is not taken for another flag.
            parseInto(*check, {"--" + name + "=" + it->second});
        } catch (const CLI::ParseError& e) {
            result.error = "bad value for " + it->first + ": " + it->second + " (" + e.what() + ")";
            return result;
        }
        fromEnv.push_back("--" + name + "=" + it->second);
    }
    Options o;
    auto final = makeApp(o);
    // Flags set on the command line were left out of fromEnv, so no flag comes from both sources
    // and the order of the two parts does not decide which value wins.
    fromEnv.insert(fromEnv.end(), args.begin(), args.end());
    // A help request has already returned after the first parse, so what is thrown here is a plain
    // error.
    try {
        parseInto(*final, fromEnv);
    } catch (const CLI::ParseError& e) {
        result.error = e.what();
        return result;
    }
    // The two tests differ exactly when one of the paths is set and the other is not.
    if (o.tlsCert.empty() != o.tlsKey.empty()) {
        result.error = "--tls-cert and --tls-key go together";
        return result;
    }
    if (std::string problem = remoteConfigProblem(o.remoteConfig); !problem.empty()) {
        result.error = problem;
        return result;
    }
    // Only this path fills options, so a caller can test it before using any setting.
    result.options = o;
    return result;
}

// The Options object lives until the text has been made, because the parser refers to it.
std::string helpText() {
    Options o;
    return makeApp(o)->help();
}

}  // namespace server
