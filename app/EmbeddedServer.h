#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "game/online/LocalServerHost.h"

namespace server {
class GameServer;
}

// The game server run inside the game's process: started on the loopback address when nothing
// answers on the game's default port, serving from its own threads, with its accounts in the data
// directory. Stopped (queued account changes written) when the game exits.
class EmbeddedServer : public LocalServerHost {
public:
    explicit EmbeddedServer(std::filesystem::path dataDir);
    ~EmbeddedServer() override;

    Outcome ensureServing(int port, const std::string& gameFolder) override;
    bool running() const { return server_ != nullptr; }

    // True when something accepts a TCP connection on 127.0.0.1:port.
    static bool answers(int port);

private:
    std::filesystem::path dataDir_;
    std::unique_ptr<server::GameServer> server_;
};

// Installs an EmbeddedServer as the game's local server host for the lifetime of the scope (the whole
// of main), so the server stops before the process's statics go.
class EmbeddedServerScope {
public:
    explicit EmbeddedServerScope(const std::filesystem::path& dataDir);
    ~EmbeddedServerScope();
    EmbeddedServerScope(const EmbeddedServerScope&) = delete;
    EmbeddedServerScope& operator=(const EmbeddedServerScope&) = delete;
};
