/*
 * Picks the game server address the game talks to. A saved URL wins outright; otherwise choose
 * builds the loopback address and asks the installed host, if there is one, to make sure something
 * answers there. The host sits in one process-wide slot, so install has to run before choose for
 * an in-process start to be possible.
 */
#include "game/online/LocalServerHost.h"

#include "game/flow/SavedData.h"

#include "engine/base/Log.h"
#include "engine/core/Prefs.h"

namespace {
// Built on first use, so install works even while other statics are still being initialised.
std::unique_ptr<LocalServerHost>& slot() {
    static std::unique_ptr<LocalServerHost> host;
    return host;
}
}  // namespace

void LocalServerHost::install(std::unique_ptr<LocalServerHost> host) {
    slot() = std::move(host);
}

LocalServerHost* LocalServerHost::get() {
    return slot().get();
}

engine::Static<bool> ServerChoice::NetworkAllowed{false};
engine::Static<int> ServerChoice::DefaultPort{ServerChoice::kDefaultPort};

ServerChoice ServerChoice::choose(int defaultPort) {
    ServerChoice c;
    c.gameFolder = kGameFolder;
    c.url = saved::ServerURL.get();
    if (!c.url.empty()) {
        if (c.url.back() != '/') c.url += '/';
        return c;
    }
    c.local = true;
    c.url = "http://127.0.0.1:" + std::to_string(defaultPort) + "/";
    LocalServerHost* host = LocalServerHost::get();
    // With no host installed, neither started nor unavailable is set: nothing was probed.
    if (!host) return c;
    switch (host->ensureServing(defaultPort, c.gameFolder)) {
        case LocalServerHost::Outcome::AlreadyServing:
            break;
        case LocalServerHost::Outcome::Started:
            c.started = true;
            engine::Log::message("No game server answered on 127.0.0.1:" + std::to_string(defaultPort) +
                                 "; started one in this process");
            break;
        case LocalServerHost::Outcome::Failed:
            c.unavailable = true;
            engine::Log::error("No game server on 127.0.0.1:" + std::to_string(defaultPort) +
                               " and none could be started; playing offline");
            break;
    }
    return c;
}
