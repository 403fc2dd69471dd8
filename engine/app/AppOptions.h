#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Command line of the game executable. Parsing never exits: errors come back in `error`.
struct AppOptions {
    bool headless = false;
    std::optional<long> frames;
    std::optional<double> seconds;
    float dt = 1.f / 60.f;
    bool dtGiven = false;
    std::filesystem::path dataDir;  // empty: the user's XDG data directory
    std::string scene;              // start scene by name; empty: the launch scene
    bool dumpPrefs = false;
    struct PrefAssignment {
        std::string key;
        enum class Type { Int, Float, String } type;
        std::string value;
    };
    std::vector<PrefAssignment> setPrefs;
    std::filesystem::path logFile;
    std::filesystem::path screenshot;
    int width = 1280, height = 720;
    bool fullscreen = false;
    std::optional<int> quality;
    std::filesystem::path record;
    std::filesystem::path replay;
    uint64_t seed = 0;       // 0: random per run
    bool autopilot = false;  // a test driver takes the player's car in race scenes
    bool help = false;
    std::string error;

    static AppOptions parse(const std::vector<std::string>& args);
    static std::string usage(const std::string& program);
    // $XDG_DATA_HOME/<app> or ~/.local/share/<app>.
    static std::filesystem::path defaultDataDir(const std::string& app);
};

}  // namespace engine
