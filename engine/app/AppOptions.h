#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace engine {

// Command line of the game executable. Parsing never exits and never throws: errors come back in
// `error`, values that were brought into range are kept and explained in `notes` (logged by the app).
struct AppOptions {
    // Bounds of the numbers; values outside are clamped (with a note) or refused where meaningless.
    static constexpr uint64_t kMaxFrames = 1'000'000'000;
    static constexpr double kMaxSeconds = 10'000'000;  // about 115 days of game clock
    static constexpr double kMinDt = 1e-4;             // below this, --seconds would take forever
    static constexpr double kMaxDt = 1;
    static constexpr int kMinSize = 64, kMaxSize = 16384;

    bool headless = false;
    std::optional<uint64_t> frames;
    std::optional<double> seconds;
    float dt = 1.f / 60.f;
    bool dtGiven = false;
    // Test aid standing in for a window's measured frame times: every headless step varies randomly
    // (from the OS random source, so not from the seed) by up to this share of --dt.
    float dtJitter = 0.f;
    bool realtime = false;          // a headless run sleeps each frame to its step
    std::filesystem::path dataDir;  // empty: the user's XDG data directory
    std::string scene;              // start scene by name; empty: the launch scene (or the replay's)
    bool dumpPrefs = false;
    struct PrefAssignment {
        std::string key;
        std::variant<int32_t, float, std::string> value;  // validated once, applied as is
    };
    std::vector<PrefAssignment> setPrefs;
    std::filesystem::path logFile;
    std::filesystem::path screenshot;
    int width = 1280, height = 720;
    bool fullscreen = false;
    std::optional<int> quality;  // clamped to the levels the game has when applied
    std::filesystem::path record;
    std::filesystem::path replay;
    uint64_t seed = 0;       // 0: random per run (or the replay's)
    bool touch = false;      // show the on-screen driving controls from the start
    std::string platform;    // test aid: answer platform queries as this device; empty: the build's own
    bool autopilot = false;  // a test driver takes the player's car in race scenes
    bool stateHash = false;  // print "State hash: HEX" at the end of the run
    std::string serverUrl;   // game server base URL, no trailing '/'; empty: the stored one
    bool allowInsecureHttp = false;
    bool online = false;             // a headless run talks to the game server (windowed runs always may)
    std::filesystem::path netTrace;  // checked writable at start; the network layer writes it
    std::filesystem::path stats;     // the run's figures as one JSON object, written at the end
    static constexpr int kMaxTraffic = 200;
    std::optional<int> traffic;  // the traffic cap for this run (0..kMaxTraffic)
    static constexpr int kMaxThreads = 64;
    std::optional<int> threads;  // simulation threads for this run (1..kMaxThreads), over the saved setting
    bool help = false;
    std::string error;
    std::vector<std::string> notes;

    static AppOptions parse(const std::vector<std::string>& args);
    static std::string usage(const std::string& program);
    // $XDG_DATA_HOME/<app> or ~/.local/share/<app>.
    static std::filesystem::path defaultDataDir(const std::string& app);
};

}  // namespace engine
