#include "app/EmbeddedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <system_error>

#include "engine/base/Log.h"
#include "server/core/GameServer.h"
#include "server/core/Options.h"
#include "server/core/SqliteAccountStore.h"

namespace {

// A damaged accounts file (readable, but not a database the store can use) would keep every later
// start offline. As with the preferences, it is kept aside under a name of its own and the server
// starts with a fresh one; a file that cannot be read at all is left alone.
void setAsideIfDamaged(const std::filesystem::path& db) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(db, ec) || std::filesystem::file_size(db, ec) == 0) return;
    if (!std::ifstream(db, std::ios::binary).good()) return;
    if (server::SqliteAccountStore::open(db.string())) return;
    const std::filesystem::path aside = db.string() + ".corrupt-" + std::to_string(std::time(nullptr));
    std::filesystem::rename(db, aside, ec);
    if (ec) {
        engine::Log::error("The game server's accounts file " + db.string() +
                           " is damaged and cannot be moved aside: " + ec.message());
        return;
    }
    // The journal files belong to the damaged database, not to the fresh one.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::filesystem::path side = db.string() + suffix;
        if (std::filesystem::exists(side, ec)) std::filesystem::rename(side, aside.string() + suffix, ec);
    }
    engine::Log::error("The game server's accounts file " + db.string() + " is damaged; moved aside to " +
                       aside.string() + "; starting with no accounts");
}

}  // namespace

EmbeddedServer::EmbeddedServer(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {}

EmbeddedServer::~EmbeddedServer() {
    if (server_) {
        server_->stop();
        engine::Log::message("In-process game server stopped");
    }
}

bool EmbeddedServer::answers(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On the loopback interface a connect is answered (accepted or refused) at once.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

LocalServerHost::Outcome EmbeddedServer::ensureServing(int port, const std::string& gameFolder) {
    if (server_) return Outcome::AlreadyServing;
    if (answers(port)) return Outcome::AlreadyServing;
    server::Options options;
    options.host = "127.0.0.1";  // never reachable from other machines
    options.port = port;
    options.gameFolder = gameFolder;
    options.dbPath = (dataDir_ / "server-accounts.db").string();
    options.threads = 4;
    setAsideIfDamaged(options.dbPath);
    auto s = std::make_unique<server::GameServer>(options);
    if (!s->start()) {
        // Another game window may have started one a moment ago.
        if (answers(port)) return Outcome::AlreadyServing;
        engine::Log::error("The in-process game server could not start on 127.0.0.1:" + std::to_string(port) +
                           ": " + s->error());
        return Outcome::Failed;
    }
    server_ = std::move(s);
    engine::Log::message("Started the game server in this process on 127.0.0.1:" + std::to_string(port) +
                         ", accounts in " + options.dbPath);
    return Outcome::Started;
}

EmbeddedServerScope::EmbeddedServerScope(const std::filesystem::path& dataDir) {
    LocalServerHost::install(std::make_unique<EmbeddedServer>(dataDir));
}

EmbeddedServerScope::~EmbeddedServerScope() {
    LocalServerHost::install(nullptr);
}
