/*
 * Runs the game server as a process: it gathers options from the arguments and environment,
 * prepares signals and descriptors, starts the server and sleeps until told to stop. It exits with
 * 0 after help or a requested stop, 1 when the server cannot start and 2 on bad options.
 */
#include <pthread.h>
#include <sys/resource.h>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "server/core/GameServer.h"
#include "server/core/Log.h"
#include "server/core/Options.h"

extern char** environ;

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        // The split is at the first '=', so OPENCITY_X=a=b gives the value "a=b".
        if (eq != std::string::npos && kv.rfind("OPENCITY_", 0) == 0)
            env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    server::ParseResult parsed = server::parseOptions(args, env);
    if (parsed.help) {
        std::fputs(server::helpText().c_str(), stdout);
        return 0;
    }
    if (!parsed.options) {
        server::Log::error(parsed.error);
        std::fputs(server::helpText().c_str(), stderr);
        return 2;
    }

    // Signals are taken by one thread with sigwait, so the HTTP threads never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Must come before the server starts: new threads inherit this mask, and sigwait needs the
    // signals blocked.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the peer has closed then returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    // Every open connection takes a descriptor: allow as many as the hard limit does.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    server::GameServer gameServer(*parsed.options);
    if (!gameServer.start()) return 1;
    int received = 0;
    sigwait(&signals, &received);
    server::Log::message(received == SIGTERM ? "SIGTERM: shutting down" : "SIGINT: shutting down");
    gameServer.stop();
    return 0;
}
