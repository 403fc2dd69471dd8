#include "server/core/Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>

namespace server {
namespace {

std::optional<long long> parseInt(const std::string& text, long long lo, long long hi) {
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

bool validName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    return true;
}

struct Flag {
    const char* name;
    const char* help;
    std::function<bool(Options&, const std::string&)> apply;
};

std::function<bool(Options&, const std::string&)> intFlag(int Options::*field, int lo, int hi) {
    return [=](Options& o, const std::string& v) {
        auto n = parseInt(v, lo, hi);
        if (n) o.*field = static_cast<int>(*n);
        return n.has_value();
    };
}

std::function<bool(Options&, const std::string&)> secondsFlag(std::chrono::milliseconds Options::*field) {
    return [=](Options& o, const std::string& v) {
        auto n = parseInt(v, 1, 86400);
        if (n) o.*field = std::chrono::seconds(*n);
        return n.has_value();
    };
}

const std::vector<Flag>& flags() {
    static const std::vector<Flag> all = {
        {"listen", "HOST:PORT to bind (default 0.0.0.0:8080; port 0 picks one)",
         [](Options& o, const std::string& v) {
             auto colon = v.rfind(':');
             if (colon == std::string::npos || colon == 0) return false;
             auto port = parseInt(v.substr(colon + 1), 0, 65535);
             if (!port) return false;
             o.host = v.substr(0, colon);
             o.port = static_cast<int>(*port);
             return true;
         }},
        {"game-folder", "URL folder of the game: /NAME/setuper.php ... (default opencity)",
         [](Options& o, const std::string& v) {
             if (!validName(v)) return false;
             o.gameFolder = v;
             return true;
         }},
        {"db", "SQLite file of the accounts (default opencity-server.db)",
         [](Options& o, const std::string& v) {
             if (v.empty()) return false;
             o.dbPath = v;
             return true;
         }},
        {"report-period-ms", "report period sent in Config (default 2000)",
         intFlag(&Options::reportPeriodMs, 50, 20000)},
        {"ticks-per-report", "ticks per report sent in Config (default 12)",
         intFlag(&Options::ticksPerReport, 1, 30)},
        {"buffering-mult", "buffering multiplier sent in Config (default 2)",
         intFlag(&Options::bufferingMult, 1, 5)},
        {"room-capacity", "players per room (default 32)", intFlag(&Options::roomCapacity, 1, 1000)},
        {"max-rooms", "rooms held at once (default 1000)", intFlag(&Options::maxRooms, 1, 100000)},
        {"player-timeout-s", "a silent player leaves its room after this (default 10)",
         secondsFlag(&Options::playerTimeout)},
        {"room-keep-s", "an empty room keeps its state this long (default 60)",
         secondsFlag(&Options::roomKeep)},
        {"threads", "HTTP worker threads (default 16)", intFlag(&Options::threads, 1, 1024)},
        {"max-body", "largest request body in bytes (default 65536)",
         [](Options& o, const std::string& v) {
             auto n = parseInt(v, 256, 64 * 1024 * 1024);
             if (n) o.maxBody = static_cast<size_t>(*n);
             return n.has_value();
         }},
        {"argon2", "password hashing cost: interactive (production) or min (tests only)",
         [](Options& o, const std::string& v) {
             if (v == "interactive")
                 o.argon2 = Argon2Cost::Interactive;
             else if (v == "min")
                 o.argon2 = Argon2Cost::Min;
             else
                 return false;
             return true;
         }},
        {"keep-alive-s",
         "idle seconds a kept-alive connection waits for its next request (default 0: about 10 ms)",
         intFlag(&Options::keepAliveS, 0, 60)},
        {"keep-alive-max", "requests per kept-alive connection (default 20)",
         intFlag(&Options::keepAliveMax, 1, 100000)},
        {"read-timeout-s", "socket read timeout (default 5)", intFlag(&Options::readTimeoutS, 1, 120)},
        {"write-timeout-s", "socket write timeout (default 5)", intFlag(&Options::writeTimeoutS, 1, 120)},
        {"auth-fail-limit", "failed credential checks per address per window (default 20)",
         intFlag(&Options::authFailLimit, 1, 1000000)},
        {"auth-fail-window-s", "window of the failure limit (default 60)",
         secondsFlag(&Options::authFailWindow)},
        {"real-ip-header", "header naming the client address, trusted from loopback peers (e.g. X-Real-IP)",
         [](Options& o, const std::string& v) {
             o.realIpHeader = v;
             return !v.empty();
         }},
        {"tls-cert", "PEM certificate: serve HTTPS (with --tls-key)",
         [](Options& o, const std::string& v) {
             o.tlsCert = v;
             return !v.empty();
         }},
        {"tls-key", "PEM private key for --tls-cert",
         [](Options& o, const std::string& v) {
             o.tlsKey = v;
             return !v.empty();
         }},
    };
    return all;
}

const Flag* findFlag(const std::string& name) {
    for (const Flag& f : flags())
        if (name == f.name) return &f;
    return nullptr;
}

std::string envName(const std::string& flag) {
    std::string s = "OPENCITY_";
    for (char c : flag) s += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

ParseResult parseOptions(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
    ParseResult result;
    Options o;
    for (const Flag& f : flags()) {
        auto it = env.find(envName(f.name));
        if (it != env.end() && !f.apply(o, it->second)) {
            result.error = "bad value for " + it->first + ": " + it->second;
            return result;
        }
    }
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            return result;
        }
        if (arg.rfind("--", 0) != 0) {
            result.error = "unexpected argument: " + arg;
            return result;
        }
        std::string name = arg.substr(2), value;
        auto eq = name.find('=');
        bool inlineValue = eq != std::string::npos;
        if (inlineValue) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const Flag* flag = findFlag(name);
        if (!flag) {
            result.error = "unknown flag: --" + name;
            return result;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                result.error = "missing value for --" + name;
                return result;
            }
            value = args[++i];
        }
        if (!flag->apply(o, value)) {
            result.error = "bad value for --" + name + ": " + value;
            return result;
        }
    }
    if (o.tlsCert.empty() != o.tlsKey.empty()) {
        result.error = "--tls-cert and --tls-key go together";
        return result;
    }
    result.options = o;
    return result;
}

std::string helpText() {
    std::string text = "usage: opencity-server [flags]\nEvery flag can also be set as OPENCITY_<FLAG>.\n";
    for (const Flag& f : flags()) {
        std::string line = "  --" + std::string(f.name);
        line.resize(std::max<size_t>(line.size() + 1, 24), ' ');
        text += line + f.help + "\n";
    }
    text += "  --help                show this text\n";
    return text;
}

}  // namespace server
