/*
 * Turns the command line into one run of the game and its exit code. main() parses the options,
 * refuses clashing file names and opens the log; runGame() then checks the output files, loads the
 * replay, locks and opens the saved data, builds the world and hands it to the runner. The order
 * matters: the options, overridden by a replay's header, must be settled before the world is built
 * from them, and the statistics are written only after the run. Code 2 mostly means a request that
 * makes no sense, 1 something that could not be opened, read or written.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#ifdef OPENCITY_EMBED_SERVER
#include "app/EmbeddedServer.h"
#endif
#include "app/RunHealth.h"
#include "city/TrafficSystem.h"
#include "engine/app/App.h"
#include "engine/app/AppOptions.h"
#include "engine/app/InputRecording.h"
#include "engine/base/DataDirLock.h"
#include "engine/base/Log.h"
#include "engine/base/PrefsStore.h"
#include "engine/base/Random.h"
#include "engine/base/SecretStore.h"
#include "engine/components/PhysicsScene.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/RunStats.h"
#include "engine/core/World.h"
#include "engine/net/HttpClient.h"
#include "game/flow/Autopilot.h"
#include "game/flow/SavedData.h"
#include "game/online/LocalServerHost.h"
#include "game/online/NetTrace.h"
#include "game/services/JsonLinesAnalyticsClient.h"
#include "game/services/Platform.h"
#include "game/settings/PhysicsRate.h"
#include "scenes/Scenes.h"

#ifdef OPENCITY_HAS_WINDOW
#include "engine/gl/GlFrontEnd.h"
#endif

namespace {

// Besides labelling messages, this is handed to defaultDataDir(), so it has a part in choosing
// where saved data is kept.
constexpr const char* kProgram = "opencity";

// Changes the store in memory only; the caller saves it afterwards.
void applyPrefs(const engine::AppOptions& opts, engine::PrefsStore& prefs) {
    for (const auto& p : opts.setPrefs) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // The choice is made at compile time for each type the variant can hold. Whatever
                // is neither int32_t nor float goes to setString, so a new alternative needs its
                // own branch here.
                if constexpr (std::is_same_v<T, int32_t>)
                    prefs.setInt(p.key, v);
                else if constexpr (std::is_same_v<T, float>)
                    prefs.setFloat(p.key, v);
                else
                    prefs.setString(p.key, v);
            },
            p.value);
    }
}

// Creates (or empties) the file and closes it again, so a bad target fails now, not mid-run.
bool checkWritable(const std::filesystem::path& file, const std::string& what) {
    // The mode 0644 counts only when the file is created. O_TRUNC means that earlier contents are
    // gone from here on, even if the run stops at a later check.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::close(fd) != 0) {
        engine::Log::error("Cannot write the " + what + " " + file.string() + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

// A screenshot is written at the end of the run: its directory must be there and writable now.
bool checkDirectoryWritable(const std::filesystem::path& file, const std::string& what) {
    std::filesystem::path dir = file.parent_path();
    // A bare name such as "shot.png" has an empty parent path, which stands for the current
    // directory.
    if (dir.empty()) dir = ".";
    std::error_code ec;
    // The overload taking an error code reports a missing directory as false instead of throwing.
    if (!std::filesystem::is_directory(dir, ec) || ::access(dir.c_str(), W_OK) != 0) {
        engine::Log::error("Cannot write the " + what + " " + file.string() + ": " + dir.string() +
                           " is not a writable directory");
        return false;
    }
    // A writable parent is not enough: the target may itself be an existing directory, which
    // cannot be opened as a file.
    if (std::filesystem::is_directory(file, ec)) {
        engine::Log::error("Cannot write the " + what + " " + file.string() + ": it is a directory");
        return false;
    }
    return true;
}

std::string sceneNames(engine::World& world) {
    std::string names;
    for (const auto& def : world.sceneList().all()) names += (names.empty() ? "" : ", ") + def.name;
    return names;
}

// A recording's header wins over the defaults; an explicit option that contradicts it is an error.
bool applyReplayHeader(const engine::InputReplay& replay, engine::AppOptions& opts) {
    // An empty scene means that none was asked for, on either side. The recorded scene is copied
    // into opts, so the later steps need not know whether it came from the command line or the
    // recording.
    if (!replay.startScene().empty()) {
        if (!opts.scene.empty() && opts.scene != replay.startScene()) {
            engine::Log::error("--scene " + opts.scene + " contradicts the recording, which started in " +
                               replay.startScene());
            return false;
        }
        opts.scene = replay.startScene();
    }
    if (replay.seed()) {
        // 0 stands for "no seed given". With a recorded seed of 7, an option of 0 or 7 goes on
        // with 7, while 9 is refused.
        if (opts.seed != 0 && opts.seed != *replay.seed()) {
            engine::Log::error("--seed " + std::to_string(opts.seed) + " contradicts the recording's seed " +
                               std::to_string(*replay.seed()));
            return false;
        }
        opts.seed = *replay.seed();
    }
    return true;
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    // The bytes are read as unsigned because a signed char would make those from 0x80 up negative,
    // and the test against 0x20 would then take them for control characters.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string jsonNumber(double v) {
    // JSON has no notation for infinity or NaN, so such a figure becomes null and the file stays
    // parseable.
    if (!std::isfinite(v)) return "null";
    char buf[64];
    // Whole numbers are printed in full: 1234567 stays 1234567, where %.6g would give 1.23457e+06.
    // The limit lies just under 2^53 (about 9.007e15), up to which a double holds every integer
    // exactly.
    if (v == std::floor(v) && std::fabs(v) < 9e15)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// The figures every run reports, 0 where no feature of the run added to them.
constexpr const char* kStandardFigures[] = {"traffic_alive", "traffic_peak",       "traffic_fallen",
                                            "traffic_stuck", "junction_crossings", "traffic_collisions",
                                            "zones_opened"};

// --stats: one JSON object of the run's figures.
bool writeStats(const std::filesystem::path& file, engine::World& world, uint64_t frames) {
    std::string json = "{\"scene\": " + jsonString(world.activeSceneName());
    json += ", \"frames\": " + jsonNumber(static_cast<double>(frames));
    json += ", \"sim_seconds\": " + jsonNumber(world.clock().time);
    json += ", \"money\": " + jsonNumber(saved::Money.get());
    // This has to come before the loop below, which prints whatever RunStats holds. A figure
    // already set keeps its value.
    for (const char* name : kStandardFigures)
        if (!engine::RunStats::has(name)) engine::RunStats::set(name, 0);
    for (const auto& [name, value] : engine::RunStats::all())
        json += ", " + jsonString(name) + ": " + jsonNumber(value);
    json += "}\n";
    std::FILE* f = std::fopen(file.c_str(), "w");
    // A missing file handle makes ok false without touching fwrite. A short write counts as a
    // failure too.
    const bool ok = f && std::fwrite(json.data(), 1, json.size(), f) == json.size();
    // Buffered data may reach the disk only when the file is closed, so a full disk can show up
    // here although fwrite succeeded.
    if (f && std::fclose(f) != 0) return false;
    if (!ok) engine::Log::error("Cannot write the stats file " + file.string() + ": " + std::strerror(errno));
    return ok;
}

uint64_t randomSeed() {
    // A different city start point and decoration each run unless a seed is asked for.
    uint64_t seed = 0;
    // Eight random bytes are shifted in, the first ending up highest. A draw of 0 is repeated,
    // since 0 means "no seed given" elsewhere in the options.
    while (seed == 0)
        for (uint8_t b : engine::SecureRandom::bytes(8)) seed = seed << 8 | b;
    return seed;
}

// Two options naming one file would destroy it (a trace truncating the replay, the log appending to
// a recording): every file the run writes must be its own, and none may be the replay.
bool filesDistinct(const engine::AppOptions& opts) {
    const std::vector<std::pair<const char*, std::filesystem::path>> files = {
        {"--replay", opts.replay},         {"--record", opts.record},      {"--log", opts.logFile},
        {"--screenshot", opts.screenshot}, {"--net-trace", opts.netTrace}, {"--stats", opts.stats}};
    // Each pair is compared once, and options left empty are skipped, so two unused ones do not
    // count as the same file. A new option that names a file the run writes belongs in the list
    // above.
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
            if (!files[i].second.empty() && !files[j].second.empty() &&
                engine::sameFile(files[i].second, files[j].second)) {
                // Goes straight to stderr because main() calls this before the log file is opened.
                std::cerr << kProgram << ": " << files[i].first << " and " << files[j].first
                          << " name the same file " << files[j].second.string() << "\n";
                return false;
            }
    return true;
}

// Carries out the run and returns the exit code. Locals are destroyed in reverse order of
// declaration, and several depend on it: the runner, health figures and trace hook go before the
// world they refer to, and the world goes before the data directory lock is released.
int runGame(engine::AppOptions& opts) {
    for (const std::string& note : opts.notes) engine::Log::message(note);
    if (!opts.netTrace.empty() && !checkWritable(opts.netTrace, "network trace")) return 1;
    if (!opts.screenshot.empty() && !checkDirectoryWritable(opts.screenshot, "screenshot")) return 1;
    if (!opts.stats.empty() && !checkWritable(opts.stats, "stats file")) return 1;
    if (opts.traffic) city::TrafficSystem::RunCap = *opts.traffic;

    engine::InputReplay replay;
    // Loaded this early because the header may set the scene and the seed, both of which are used
    // further down.
    if (!opts.replay.empty()) {
        if (!replay.load(opts.replay)) return 1;
        if (!applyReplayHeader(replay, opts)) return 2;
    }

    std::error_code ec;
    const std::filesystem::path dataDir =
        opts.dataDir.empty() ? engine::AppOptions::defaultDataDir(kProgram) : opts.dataDir;
    // A directory that already exists is not an error here; ec is set only when the path cannot be
    // made.
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        engine::Log::error("Cannot create the data directory " + dataDir.string() + ": " + ec.message());
        return 1;
    }
#ifdef OPENCITY_EMBED_SERVER
    // Going online with nothing on the default port starts the game server inside this process.
    EmbeddedServerScope embeddedServer(dataDir);
#endif
    engine::HttpClient::AllowInsecureHttp = opts.allowInsecureHttp;
    if (!opts.platform.empty()) {
        // Any name other than these three counts as desktop. The override has to be set before the
        // touch screen line below, which asks PlatformDetector whether this is a mobile device.
        const DeviceKind kind = opts.platform == "android" ? DeviceKind::Android
                                : opts.platform == "ios"   ? DeviceKind::IOS
                                : opts.platform == "web"   ? DeviceKind::Web
                                                           : DeviceKind::Desktop;
        PlatformDetector::setOverride(kind);
        engine::Log::message("Platform: " + opts.platform + " (mobile " +
                             (PlatformDetector::IsMobile() ? "yes" : "no") + ", Android " +
                             (PlatformDetector::IsAndroidMobile() ? "yes" : "no") + ", iOS " +
                             (PlatformDetector::IsIOSMobile() ? "yes" : "no") + ")");
    }
    engine::Input::TouchScreen = opts.touch || PlatformDetector::IsMobile();  // a phone has a touch screen
    // Headless runs are tests and tools: they reach a server only when asked to.
    ServerChoice::NetworkAllowed = !opts.headless || opts.online || !opts.serverUrl.empty();
    if (const char* port = std::getenv("OPENCITY_SERVER_PORT")) {
        char* end = nullptr;
        const long p = std::strtol(port, &end, 10);
        // The whole text must be a number: "80x" stops at the x, an empty value has no digits, and
        // 0 and 65536 are out of range. Each ends the run with code 2 rather than falling back to
        // the default port.
        if (end == port || *end != '\0' || p < 1 || p > 65535) {
            engine::Log::error(std::string("OPENCITY_SERVER_PORT must be a port number, not ") + port);
            return 2;
        }
        ServerChoice::DefaultPort = static_cast<int>(p);
    }
    // Saved data: one writer per data directory; a dump alone only reads and needs no lock.
    const bool readOnly = opts.dumpPrefs && opts.setPrefs.empty();
    // Declared before the stores and the world, so it is still held while they are destroyed. It
    // stays null for a read-only dump.
    std::unique_ptr<engine::DataDirLock> lock;
    if (!readOnly) {
        lock = engine::DataDirLock::acquire(dataDir, engine::DataDirLock::waitFromEnvironment(
                                                         "OPENCITY_LOCK_WAIT_MS", std::chrono::seconds(3)));
        if (!lock) return 1;
    }
    const std::string unreadable = "Not starting: saved data in " + dataDir.string() +
                                   " cannot be read (see above); fix or remove the file";
    auto prefs = engine::PrefsStore::openFile(
        dataDir / "prefs.dat", readOnly ? engine::StoreAccess::ReadOnly : engine::StoreAccess::ReadWrite);
    if (!prefs) {
        engine::Log::error(unreadable);
        return 1;
    }
    applyPrefs(opts, *prefs);
    // Set after applyPrefs(), so the server address option wins over a "ServerURL" among the
    // preferences set on the command line.
    if (!opts.serverUrl.empty()) prefs->setString("ServerURL", opts.serverUrl);
    if (!opts.setPrefs.empty() || !opts.serverUrl.empty()) prefs->save();
    if (opts.dumpPrefs) {
        // The dump comes after the changes and the save, so it shows the new values. The run ends
        // here without building a world, and returns 1 if changes are still unsaved or a read-only
        // open found damage.
        std::cout << prefs->dumpText();
        return prefs->dirty() || (readOnly && prefs->foundDamaged()) ? 1 : 0;
    }

    // The analytics client checks its file on its own thread while the rest starts up.
    auto analytics = std::make_shared<Analytics::JsonLinesAnalyticsClient>(dataDir);
    analytics->start();
    Analytics::AnalyticsClient::Installed = analytics;

    engine::WorldConfig config;
    // The store now belongs to config and then to the world. The local prefs is null from here on;
    // use world.prefs().
    config.prefs = std::move(prefs);
    config.secrets = engine::SecretStore::openFile(dataDir / "secrets.dat");
    if (!config.secrets) {
        engine::Log::error(unreadable);
        return 1;
    }
    // Chosen only after the replay header had its say. The result is written back to opts and
    // logged, so a random run can be repeated by passing the logged number as --seed.
    if (opts.seed == 0) opts.seed = randomSeed();
    config.seed = opts.seed;
    engine::Log::message("Seed: " + std::to_string(opts.seed));
    config.audioDevice = !opts.headless;
    engine::World world(std::move(config));
    // The scenes must be registered before the name check and the load further down, which both
    // look in this list.
    scenes::registerScenes(world.sceneList());
    applyPhysicsRate(world);
    applyPhysicsThreads(world, opts.threads.value_or(0));
    if (opts.quality) {
        auto& quality = world.quality();
        quality.setLevel(*opts.quality);
        // Compares the level after setLevel() with the one asked for, to tell the user about a
        // clamp. The value stored below is the clamped one.
        if (quality.level != *opts.quality)
            engine::Log::message("--quality " + std::to_string(*opts.quality) + " clamped to " +
                                 std::to_string(quality.level) + " (" + quality.levels[quality.level].name +
                                 ")");
        // Stored as the player's choice: every driving scene restores the saved level at its start.
        world.prefs().setInt("Quality", quality.level);
    }
    if (opts.autopilot) world.createObject("Autopilot")->addComponent<Autopilot>();
    // Checked here, before a window is opened, so that a mistyped name fails early and the message
    // can list the valid ones.
    if (!opts.scene.empty() && !world.sceneList().byName(opts.scene)) {
        engine::Log::error("Unknown scene " + opts.scene + "; the scenes are: " + sceneNames(world));
        return 2;
    }

    std::unique_ptr<engine::FrontEnd> frontEnd;
    // A headless run leaves frontEnd null, and the runner is handed that null pointer.
    if (!opts.headless) {
#ifdef OPENCITY_HAS_WINDOW
        frontEnd = engine::gl::createFrontEnd(world, opts);
        if (!frontEnd) {
            engine::Log::error(
                "No window could be opened; run with --headless, under xvfb-run, or with "
                "SDL_VIDEODRIVER=offscreen");
            return 1;
        }
#else
        engine::Log::error("This build has no window; run with --headless");
        return 1;
#endif
    }

    // The launcher reports the first level at once; a local file check is quick, so give it a moment.
    if (!analytics->waitChecked(std::chrono::milliseconds(500)))
        engine::Log::message("Analytics: the client is not ready yet; early events are dropped");
    // With no scene named, the first one in the list is loaded.
    const bool started = opts.scene.empty() ? world.loadSceneNow(0) : world.loadSceneNow(opts.scene);
    if (!started) return 2;
    NetTrace netTrace;
    engine::FrameHookToken traceHook;
    if (!opts.netTrace.empty()) {
        if (!netTrace.open(opts.netTrace)) return 1;
        // The hook refers to netTrace by reference, so netTrace is declared first and outlives
        // traceHook. Both are set up after the first scene has loaded.
        traceHook = world.addFrameHook([&netTrace] { netTrace.writeFrame(); });
    }
    std::unique_ptr<RunHealth> health;
    if (!opts.stats.empty()) health = std::make_unique<RunHealth>(world);
    engine::AppRunner runner(world, opts, frontEnd.get());
    // The replay is moved into the runner and must not be used here afterwards.
    if (!opts.replay.empty()) runner.setReplay(std::move(replay));
    int code = runner.run();
    // The window goes before the figures are gathered. The runner was given a plain pointer to it,
    // so run() must not be called again; only its counters are read below.
    frontEnd.reset();
    if (!opts.stats.empty()) {
        // The benchmarks' figures, for a run on this machine: the mean cost of a frame's simulation.
        engine::RunStats::set("tick_us_mean", runner.meanTickMicros());
        // The rate is the inverse of the step length: a step of 0.02 s gives 50.
        engine::RunStats::set("physics_hz", 1.0 / world.clock().fixedDeltaTime);
        engine::RunStats::set("physics_steps", static_cast<double>(world.clock().fixedStepCount));
        engine::RunStats::set("physics_threads", world.physics().queryThreads());
        // Must come before writeStats(), which prints only what RunStats holds by then.
        health->publish();
        // The file is written even after a failed run, but a code that is already non-zero is
        // kept, so the first failure is the one reported.
        if (!writeStats(opts.stats, world, runner.framesRun()) && code == 0) code = 1;
    }
    // Stores still dirty after the run hold changes that did not reach the disk, which turns a
    // successful code into 1.
    if (world.prefs().dirty() || world.secrets().dirty()) {
        engine::Log::error("Changes to the saved data in " + dataDir.string() +
                           " were not saved (see above)");
        if (code == 0) code = 1;
    }
    return code;
}

}  // namespace

// Handles what must be settled before the log exists, then runs the game and closes the log last.
// Help returns 0 and bad options 2, both without touching a file.
int main(int argc, char** argv) {
    engine::AppOptions opts = engine::AppOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (opts.help) {
        std::cout << engine::AppOptions::usage(kProgram);
        return 0;
    }
    if (!opts.error.empty()) {
        std::cerr << kProgram << ": " << opts.error << "\n(" << kProgram << " --help lists the options)\n";
        return 2;
    }
    // Has to precede opening the log, which could otherwise write into a file that another option
    // names.
    if (!filesDistinct(opts)) return 2;
    if (!opts.logFile.empty()) {
        if (!engine::Log::setFile(opts.logFile)) return 1;
        engine::Log::message(std::string("Logging to ") + opts.logFile.string());
        // The message above doubles as a test write: a file that opens but cannot be written is
        // noticed here, before the game starts.
        if (!engine::Log::fileOk()) {
            engine::Log::closeFile();
            engine::Log::error("Cannot write the log file " + opts.logFile.string());
            return 1;
        }
    }
    int code = runGame(opts);
    // By now runGame() has returned and its objects are destroyed, so their last messages are in
    // the file. A failed close turns a code of 0 into 1 and is reported only after the file is
    // closed.
    if (!opts.logFile.empty() && !engine::Log::closeFile()) {
        engine::Log::error("Writing the log file " + opts.logFile.string() + " failed");
        if (code == 0) code = 1;
    }
    return code;
}
