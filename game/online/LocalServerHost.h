#pragma once
#include <memory>
#include <string>

#include "engine/core/Statics.h"

// A game server the game can run inside its own process when none answers on the loopback address.
// The game knows only this interface; the executable, which links the server, installs the
// implementation at start-up. Process-wide: the server outlives every scene.
class LocalServerHost {
public:
    enum class Outcome {
        AlreadyServing,  // something accepts connections on that port already; left alone
        Started,         // now serving from this process, on its own threads
        Failed,          // could not start (logged)
    };

    virtual ~LocalServerHost() = default;
    // Makes sure a game server answers on 127.0.0.1:`port` under `gameFolder`.
    virtual Outcome ensureServing(int port, const std::string& gameFolder) = 0;

    static void install(std::unique_ptr<LocalServerHost> host);
    static LocalServerHost* get();
};

// Where the game server is: the "ServerURL" preference when set, otherwise the loopback address on
// the server's default port, where a missing server is started in-process when a host is installed.
struct ServerChoice {
    static constexpr int kDefaultPort = 8080;
    static constexpr const char* kGameFolder = "opencity";
    // Whether this run may talk to a game server at all. Off by default, so tests and headless runs
    // stay on this machine's own state; the executable turns it on for windowed play and for headless
    // runs that ask (--server, --online).
    static engine::Static<bool> NetworkAllowed;
    // The loopback default's port: kDefaultPort unless the executable was told otherwise
    // (OPENCITY_SERVER_PORT, for tests that must not meet a server already on the default).
    static engine::Static<int> DefaultPort;

    std::string url;           // ends in "/"
    std::string gameFolder;    // "opencity"
    bool local = false;        // the loopback default
    bool started = false;      // this call started the in-process server
    bool unavailable = false;  // loopback default, nothing answers and none could be started

    static ServerChoice choose() { return choose(DefaultPort); }
    static ServerChoice choose(int defaultPort);
};
