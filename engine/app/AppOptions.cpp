#include "engine/app/AppOptions.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace engine {
namespace {
template <class T>
bool parseNumber(const std::string& s, T& out) {
    if (s.empty()) return false;
    if constexpr (std::is_floating_point_v<T>) {
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        if (end != s.c_str() + s.size()) return false;
        out = static_cast<T>(v);
        return true;
    } else {
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc() && p == s.data() + s.size();
    }
}
}  // namespace

AppOptions AppOptions::parse(const std::vector<std::string>& args) {
    AppOptions o;
    auto fail = [&](std::string msg) {
        if (o.error.empty()) o.error = std::move(msg);
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                fail(a + " needs a value");
                return std::nullopt;
            }
            return args[++i];
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--frames") {
            long n = 0;
            if (auto v = value(); v && (!parseNumber(*v, n) || n < 0))
                fail("--frames needs a whole number >= 0");
            else if (v)
                o.frames = n;
        } else if (a == "--seconds") {
            double s = 0;
            if (auto v = value(); v && (!parseNumber(*v, s) || !(s >= 0)))
                fail("--seconds needs a number >= 0");
            else if (v)
                o.seconds = s;
        } else if (a == "--dt") {
            float d = 0;
            if (auto v = value(); v && (!parseNumber(*v, d) || !(d > 0) || d > 1))
                fail("--dt needs a number in (0, 1]");
            else if (v) {
                o.dt = d;
                o.dtGiven = true;
            }
        } else if (a == "--data-dir") {
            if (auto v = value()) o.dataDir = *v;
        } else if (a == "--scene") {
            if (auto v = value()) o.scene = *v;
        } else if (a == "--dump-prefs") {
            o.dumpPrefs = true;
        } else if (a == "--set-pref") {
            auto v = value();
            if (!v) continue;
            // KEY=TYPE:VALUE: the first "=int:", "=float:" or "=string:" ends the key, so values may
            // hold '=' freely.
            size_t eq = std::string::npos;
            for (const char* t : {"=int:", "=float:", "=string:"}) eq = std::min(eq, v->find(t));
            if (eq == std::string::npos || eq == 0) {
                fail("--set-pref needs KEY=TYPE:VALUE with TYPE int, float or string: " + *v);
                continue;
            }
            PrefAssignment p;
            p.key = v->substr(0, eq);
            const auto colon = v->find(':', eq);
            const std::string type = v->substr(eq + 1, colon - eq - 1);
            p.value = v->substr(colon + 1);
            if (type == "int") {
                int32_t n = 0;
                if (!parseNumber(p.value, n))
                    fail("--set-pref " + p.key + ": not a 32-bit integer: " + p.value);
                p.type = PrefAssignment::Type::Int;
            } else if (type == "float") {
                float f = 0;
                if (!parseNumber(p.value, f)) fail("--set-pref " + p.key + ": not a number: " + p.value);
                p.type = PrefAssignment::Type::Float;
            } else {
                p.type = PrefAssignment::Type::String;
            }
            o.setPrefs.push_back(std::move(p));
        } else if (a == "--log") {
            if (auto v = value()) o.logFile = *v;
        } else if (a == "--screenshot") {
            if (auto v = value()) o.screenshot = *v;
        } else if (a == "--width" || a == "--height") {
            int n = 0;
            if (auto v = value(); v && (!parseNumber(*v, n) || n < 64 || n > 16384))
                fail(a + " needs a size in pixels (64..16384)");
            else if (v)
                (a == "--width" ? o.width : o.height) = n;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--quality") {
            int n = 0;
            if (auto v = value(); v && !parseNumber(*v, n))
                fail("--quality needs a level number");
            else if (v)
                o.quality = n;
        } else if (a == "--record") {
            if (auto v = value()) o.record = *v;
        } else if (a == "--replay") {
            if (auto v = value()) o.replay = *v;
        } else if (a == "--seed") {
            uint64_t n = 0;
            if (auto v = value(); v && !parseNumber(*v, n))
                fail("--seed needs a whole number");
            else if (v)
                o.seed = n;
        } else if (a == "--autopilot") {
            o.autopilot = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else {
            fail("unknown option " + a);
        }
    }
    return o;
}

std::string AppOptions::usage(const std::string& program) {
    return "Usage: " + program + R"( [options]
  --headless              run without a window (fixed step per frame, as fast as possible)
  --frames N              run N frames, then quit cleanly (saving)
  --seconds S             run S seconds of game clock, then quit cleanly
  --dt SECONDS            headless frame step (default 1/60)
  --data-dir DIR          where the preferences and secret stores live
                          (default $XDG_DATA_HOME/opencity or ~/.local/share/opencity)
  --scene NAME            start in that scene instead of the launch scene
  --dump-prefs            print every stored key as key<TAB>type<TAB>value, sorted, and exit
  --set-pref KEY=TYPE:VALUE
                          store a value before the run (TYPE int, float or string); repeatable
  --log FILE              also write the log to FILE
  --screenshot FILE       save the last frame as PNG (with --frames)
  --width W, --height H   window size (default 1280x720)
  --fullscreen            full-screen window
  --quality N             graphics quality level for this run
  --record FILE           record key presses as lines "FRAME KEY down|up"
  --replay FILE           replay a recording at the same frames
  --seed N                gameplay random seed (default: random)
  --autopilot             a test driver takes the player's car in race and drift scenes
  --help                  this text
)";
}

std::filesystem::path AppOptions::defaultDataDir(const std::string& app) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME");
        xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg) / app;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / app;
    return std::filesystem::current_path() / ("." + app);
}

}  // namespace engine
