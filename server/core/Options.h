#pragma once
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace server {

enum class Argon2Cost { Interactive, Min };

// Every setting of the server. Durations are held in milliseconds so tests can use short ones;
// the command line takes the unit its flag names.
struct Options {
    std::string host = "0.0.0.0";
    int port = 8080;  // 0 picks a free port
    std::string gameFolder = "opencity";
    std::string dbPath = "opencity-server.db";  // an SQLite file, or a postgresql:// URI
    std::string roomsUri;                       // empty: rooms in memory; redis://... shares them
    int reportPeriodMs = 2000;
    int ticksPerReport = 12;
    int bufferingMult = 2;
    // The remote configuration answered to "RemoteConfig": KEY=VALUE entries, keys of [A-Za-z0-9_.-]
    // (1..40), values of printable ASCII without '&' and '?' (up to 200).
    std::vector<std::string> remoteConfig{"config_version=1"};
    int roomCapacity = 32;
    int maxRooms = 1000;
    std::chrono::milliseconds playerTimeout{10000};
    std::chrono::milliseconds roomKeep{60000};
    int threads = 0;               // HTTP I/O threads; 0: one per core
    size_t maxBody = 65536;        // request body, chunked or not
    size_t maxHeaderBytes = 8192;  // request line and header fields together
    int maxConnections = 10000;    // open at once, all addresses together
    int maxConnectionsPerAddress = 256;
    Argon2Cost argon2 = Argon2Cost::Interactive;
    int hashThreads = 0;  // threads that run Argon2; 0: half the cores, at most 4
    // How long a request that needs a password hash may wait for the hashing pool before it is
    // answered "!busy"; 0: a second less than the client waits for an answer.
    std::chrono::milliseconds loginWait{0};
    int hashQueuePerAddress = 32;  // requests of one address waiting for hashing at once
    // Idle seconds a connection waits for its next request; never less than three report
    // periods and a second, since the client sends its next report on the same connection.
    int keepAliveS = 0;
    int keepAliveMax = 1000;  // requests served on one connection
    int headerTimeoutS = 5;   // request line and headers, from their first byte
    int bodyTimeoutS = 10;    // the body, from the end of the headers
    int writeTimeoutS = 5;
    bool reusePort = false;           // SO_REUSEPORT: only for several processes sharing a port on purpose
    int roomCreatesPerMinute = 10;    // new rooms one account may open
    int accountsPerAddressHour = 30;  // new accounts one client address may make
    int readsPerSecond = 10;          // room data and room lists without an account, per address
    std::string metricsHost;          // a separate listener for /metrics; empty: loopback peers only
    int metricsPort = -1;
    int authFailLimit = 20;  // failed credential checks per address and window before refusals
    std::chrono::milliseconds authFailWindow{60000};
    std::chrono::milliseconds flushPeriod{1000};  // how often learnt profiles are written in a batch
    std::string realIpHeader;  // trusted only from a loopback peer (a local TLS front such as nginx)
    std::string tlsCert;
    std::string tlsKey;
};

struct ParseResult {
    std::optional<Options> options;  // empty on error or --help
    bool help = false;
    std::string error;
};

// Flags override environment variables OPENCITY_<FLAG> (upper case, "-" as "_").
ParseResult parseOptions(const std::vector<std::string>& args, const std::map<std::string, std::string>& env);
std::string helpText();

}  // namespace server
