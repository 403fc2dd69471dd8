#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace loadtest {

enum class Mode { Paced, Flat, Static, Login };
// A hostile client beside the players (see Attack.h).
enum class AttackKind { None, LoginStorm, SlowSenders, RoomFlood };

struct Options {
    Mode mode = Mode::Paced;
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string gameFolder = "opencity";
    std::string staticPath = "/room.txt";
    int players = 100;
    int rooms = 0;        // 0: one room per 25 players
    int connections = 0;  // 0: 16 paced, 32 flat out
    int threads = 2;
    double durationS = 10.0;
    double rampS = 0.0;         // setup requests of paced players spread over this long
    double steadyAfterS = 0.0;  // reports due after this are also counted apart (0: not)
    uint64_t maxRequests = 0;   // 0: no limit besides the duration
    int timeoutMs = 5000;
    uint64_t seed = 1;
    double roomChangeChance = 0.05;
    std::string accountsOut;  // "identifier user-id" per confirmed login
    std::string accountsIn;   // the same lines, for --mode login
    std::string dumpAnswer;   // writes one room-data answer body here
    AttackKind attack = AttackKind::None;
    int attackers = 100;                   // the attack's connections
    std::string attackFrom = "127.0.0.2";  // its own loopback source address, as another client's
    bool help = false;
};

// Parses argv; nullopt (after a message on stderr) when an argument is unknown or out of range.
std::optional<Options> parseOptions(const std::vector<std::string>& args);
std::string usage();

}  // namespace loadtest
