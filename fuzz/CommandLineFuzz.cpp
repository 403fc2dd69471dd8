#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/AppOptions.h"
#include "engine/base/Log.h"
#include "game/services/RemoteConfig.h"
#include "server/core/Options.h"

// Any bytes as a command line, one argument per NUL-separated piece ("OPENCITY_NAME=value" pieces
// are the server's environment instead), read by the game's and by the server's option parsers.
// Neither throws; what the game accepts lies inside its bounds, and the remote configuration the
// server accepts is one every client loads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::Log::setStderr(false), true);
    (void)quiet;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    while (!in.empty()) {
        const size_t nul = in.find('\0');
        const std::string_view piece = in.substr(0, nul);
        in = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);
        const size_t eq = piece.find('=');
        if (piece.starts_with("OPENCITY_") && eq != std::string_view::npos)
            env[std::string(piece.substr(0, eq))] = std::string(piece.substr(eq + 1));
        else
            args.emplace_back(piece);
    }

    using engine::AppOptions;
    const AppOptions game = AppOptions::parse(args);
    if (game.error.empty() && !game.help) {
        if ((game.frames && *game.frames > AppOptions::kMaxFrames) ||
            (game.seconds && !(*game.seconds >= 0 && *game.seconds <= AppOptions::kMaxSeconds)) ||
            !(game.dt >= AppOptions::kMinDt && game.dt <= AppOptions::kMaxDt) ||
            game.width < AppOptions::kMinSize || game.width > AppOptions::kMaxSize ||
            game.height < AppOptions::kMinSize || game.height > AppOptions::kMaxSize ||
            (game.traffic && (*game.traffic < 0 || *game.traffic > AppOptions::kMaxTraffic)) ||
            (game.threads && (*game.threads < 1 || *game.threads > AppOptions::kMaxThreads)))
            __builtin_trap();
    }

    const server::ParseResult server = server::parseOptions(args, env);
    if (server.options) {
        std::string answer;
        for (const std::string& entry : server.options->remoteConfig)
            answer += (answer.empty() ? "" : "&") + entry;
        if (!RemoteConfig::Parse(answer)) __builtin_trap();
    } else if (!server.help && server.error.empty()) {
        __builtin_trap();
    }
    return 0;
}
