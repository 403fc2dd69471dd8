/*
 * Turns the command line into an AppOptions value, with notes on what was clamped and an error
 * text when something is wrong. define() tells CLI11 the options, once for both parsing and the
 * help text; some land directly in the result, others in a Raw holder. parse() then checks ranges
 * and converts, and tests combinations of options last, because those need the fields in place.
 * Bad input is reported as a string, not as an exception, and the first message is the one kept. A
 * separate helper picks the default folder for the stores.
 */
#include "engine/app/AppOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace engine {
namespace {

// Up to ten significant digits without trailing zeros, so a note reads 0.0001 where std::to_string
// would print 0.000100.
std::string shortNumber(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// Refuses NaN and infinities, which CLI11's number conversion lets through.
const CLI::Validator kFinite(
    [](std::string& s) -> std::string {
        // Judges just the value: text that is no number gives 0 and passes here, and CLI11's own
        // conversion turns it down. "1e999" becomes infinity and is refused. An empty result tells
        // CLI11 that the value is accepted.
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        return std::isfinite(v) ? std::string() : "must be a finite number, not " + s;
    },
    "", "Finite");

// CLI11 reads "-3" into an unsigned number as a huge one.
const CLI::Validator kWhole(
    [](std::string& s) -> std::string {
        // Digits alone will do: a sign, a blank, a decimal point or an empty value is refused.
        // Whether the number fits its type is left to the conversion.
        const bool digits =
            !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        return digits ? std::string() : "needs a whole number >= 0, not " + s;
    },
    "", "Whole");

// The value of "--set-pref KEY=TYPE:VALUE", or an error message.
std::variant<AppOptions::PrefAssignment, std::string> parsePref(const std::string& arg) {
    // The first "=int:", "=float:" or "=string:" ends the key, so keys and values may hold '=' freely.
    size_t eq = std::string::npos;
    // npos is the largest size_t, so min picks the earliest match and stays at npos when there is
    // none. "a=b=int:5" is split at 3, which makes the key "a=b".
    for (const char* t : {"=int:", "=float:", "=string:"}) eq = std::min(eq, arg.find(t));
    if (eq == std::string::npos || eq == 0)
        return "--set-pref needs KEY=TYPE:VALUE with TYPE int, float or string: " + arg;
    AppOptions::PrefAssignment p;
    p.key = arg.substr(0, eq);
    // The marker found above ends in a colon, so one is sure to be there. "Name=string:a:b" gives
    // eq 4, colon 11, the type "string" and the text "a:b"; the later colon stays in the value.
    const auto colon = arg.find(':', eq);
    const std::string type = arg.substr(eq + 1, colon - eq - 1);
    const std::string text = arg.substr(colon + 1);
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (type == "int") {
        int32_t n = 0;
        // from_chars ignores the locale and takes neither leading blanks nor a plus sign. It stops
        // at the first character that does not fit, hence the test of end: "12x" is refused, and
        // so is 2147483648, which is out of range.
        const auto [end, ec] = std::from_chars(first, last, n);
        if (text.empty() || ec != std::errc() || end != last)
            return "--set-pref " + p.key + ": not a 32-bit integer: " + text;
        p.value = n;
    } else if (type == "float") {
        // Parsed wide, then checked against the float range: a value a float cannot hold is refused,
        // not rounded to infinity or flushed to zero.
        double d = 0;
        const auto [end, ec] = std::from_chars(first, last, d);
        if (text.empty() || ec != std::errc() || end != last)
            return "--set-pref " + p.key + ": not a number: " + text;
        // from_chars also reads "inf" and "nan"; isfinite catches both.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
            return "--set-pref " + p.key + ": " + text + " is outside the float range (about ±3.4e38)";
        // Zero itself is accepted, but otherwise the smallest normal float is the floor: 1e-40 is
        // refused although a subnormal float could hold it roughly.
        if (d != 0 && std::fabs(d) < std::numeric_limits<float>::min())
            return "--set-pref " + p.key + ": " + text + " is too small for a float (about 1.2e-38)";
        p.value = static_cast<float>(d);
    } else {
        // The type can only be string here, since no other marker ends the key. The text is kept
        // as it is, even when empty.
        p.value = text;
    }
    return p;
}

// The host of an authority ("host", "host:port", "[v6]:port").
std::string hostOf(const std::string& authority) {
    // "[::1]:8080" gives "[::1]", with the brackets that isLoopbackHost expects. Without a closing
    // bracket, npos + 1 wraps to 0 and the host comes out empty, which does not count as loopback.
    if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

// localhost, [::1] or a dotted IPv4 address in 127.0.0.0/8.
bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    int parts = 0;
    size_t start = 0;
    while (start <= host.size()) {
        const size_t end = std::min(host.find('.', start), host.size());
        const std::string part = host.substr(start, end - start);
        // The length and digit tests must come before std::stoi, which throws on text without a
        // number and on one too large for an int.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(part) > 255)
            return false;
        if (parts == 0 && part != "127") return false;
        ++parts;
        start = end + 1;
    }
    return parts == 4;
}

// Plain http off this machine is refused unless allowed: the account's secret travels with every
// request. A server on loopback never leaves the machine.
std::string checkServerUrl(std::string& url, bool allowHttp) {
    // Returns an empty string when the URL is accepted, else the error text. On success url itself
    // has lost its trailing slashes.
    if (url.size() > 2048) return "--server: the URL is longer than 2048 characters";
    // The unsigned type matters: as signed chars, bytes above 0x7f would be negative and be taken
    // for control characters.
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f) return "--server: the URL holds a blank or a control character";
    std::string rest;
    if (url.starts_with("https://")) {
        rest = url.substr(8);
    } else if (url.starts_with("http://")) {
        rest = url.substr(7);
        // hostOf cuts at the first colon, so a user part such as "localhost:80@" before another
        // host looks like loopback here. The test for '@' further down turns that down.
        if (!allowHttp && !isLoopbackHost(hostOf(rest.substr(0, rest.find_first_of("/?#")))))
            return "--server " + url + ": plain http off this machine needs --allow-insecure-http";
    } else {
        return "--server needs an http:// or https:// URL, not " + url;
    }
    const auto hostEnd = rest.find_first_of("/?#");
    const std::string authority = rest.substr(0, hostEnd);
    if (authority.empty() || authority.front() == ':' || authority.find('@') != std::string::npos)
        return "--server " + url + ": needs a host (and no user name)";
    // A path may stay, but without its final slashes: "/api//" ends up as "/api". As the host is
    // known not to be empty, the loop below stops there at the latest.
    if (rest.find_first_of("?#") != std::string::npos)
        return "--server " + url + ": a base URL has no query or fragment";
    while (url.ends_with('/')) url.pop_back();
    return {};
}

// What CLI11 fills; bounds are applied afterwards so out-of-range values can be clamped with a note.
struct Raw {
    uint64_t frames = 0;
    double seconds = 0, dt = 0, dtJitter = 0;
    int width = 0, height = 0, quality = 0;
    // Wider than the int the value ends up in, so 5000000000 still parses and can be clamped with
    // a note instead of failing in the conversion.
    int64_t traffic = 0;
    int64_t threads = 0;
    std::vector<std::string> prefs;
    std::string record, replay, screenshot, log, dataDir, netTrace, stats;
};

// CLI11 keeps references to the fields of o and r, so both must stay alive and in place for as
// long as app parses.
void define(CLI::App& app, AppOptions& o, Raw& r) {
    // Takes away CLI11's own help flag, which would throw CallForHelp; that is a ParseError, so
    // parse() would report it as an error. The flag added next just sets a bool.
    app.set_help_flag();
    app.add_flag("-h,--help", o.help, "print this text and exit");
    app.add_flag("--headless", o.headless,
                 "run without a window (fixed step per frame, as fast as possible)");
    app.add_option("--frames", r.frames, "run N frames, then quit cleanly (saving)")
        ->type_name("N")
        ->check(kWhole);
    app.add_option("--seconds", r.seconds, "run S seconds of game clock, then quit cleanly")
        ->type_name("S")
        ->check(kFinite);
    app.add_option("--dt", r.dt, "fixed frame step in seconds (headless default 1/60; 0.0001..1)")
        ->type_name("SECONDS")
        ->check(kFinite);
    app.add_option("--dt-jitter", r.dtJitter,
                   "test aid: vary each headless step randomly by up to this share of --dt (0..0.9)")
        ->type_name("SHARE")
        ->check(kFinite);
    app.add_flag("--realtime", o.realtime, "pace a headless run's frames to the wall clock");
    app.add_option("--data-dir", r.dataDir,
                   "where the preferences and secret stores live\n"
                   "(default $XDG_DATA_HOME/opencity or ~/.local/share/opencity)")
        ->type_name("DIR");
    app.add_option("--scene", o.scene, "start in that scene instead of the launch scene")->type_name("NAME");
    app.add_flag("--dump-prefs", o.dumpPrefs,
                 "print every stored key as key<TAB>type<TAB>value, sorted, and exit");
    // Each use takes exactly one value and adds it to the list. A vector option left at its
    // defaults could also swallow the arguments that follow.
    app.add_option("--set-pref", r.prefs,
                   "store a value before the run (TYPE int, float or string); repeatable")
        ->type_name("KEY=TYPE:VALUE")
        ->take_all()
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--log", r.log, "also write the log to FILE")->type_name("FILE");
    app.add_option("--screenshot", r.screenshot, "save the last frame as PNG (windowed runs)")
        ->type_name("FILE");
    app.add_option("--width", r.width, "window width in pixels (default 1280; 64..16384)")->type_name("W");
    app.add_option("--height", r.height, "window height in pixels (default 720; 64..16384)")->type_name("H");
    app.add_flag("--fullscreen", o.fullscreen, "full-screen window");
    app.add_option("--quality", r.quality, "graphics quality level for this run (0 lowest)")->type_name("N");
    app.add_option("--record", r.record,
                   "record the run (seed, start scene, frame steps, keys, UI clicks) to FILE")
        ->type_name("FILE");
    app.add_option("--replay", r.replay, "replay a recording at the same frames")->type_name("FILE");
    app.add_option("--seed", o.seed, "gameplay random seed (default or 0: random)")
        ->type_name("N")
        ->check(kWhole);
    app.add_option("--platform", o.platform,
                   "test aid: run as on that device (linux, android, ios or web): touch controls, quality\n"
                   "and platform-only buttons follow it")
        ->type_name("NAME")
        ->check(CLI::IsMember({"linux", "android", "ios", "web"}));
    app.add_flag("--touch", o.touch, "show the on-screen driving controls (else shown at the first touch)");
    app.add_flag(
        "--autopilot", o.autopilot,
        "a test driver drives the player's car in race, drift and destruction scenes and tours the city");
    app.add_flag("--state-hash", o.stateHash,
                 "at the end, print \"State hash: HEX\" over every rigid body's pose and the preferences");
    app.add_option("--server", o.serverUrl, "game server base URL (stored as the ServerURL preference)")
        ->type_name("URL");
    app.add_flag("--allow-insecure-http", o.allowInsecureHttp, "allow a plain http:// game server");
    app.add_flag("--online", o.online,
                 "headless: play online without --server (the local default server, started in this "
                 "process when none answers); without it or --server a headless run stays offline");
    app.add_option("--net-trace", r.netTrace, "write a trace of the network traffic to FILE")
        ->type_name("FILE");
    app.add_option("--stats", r.stats,
                   "when the run ends, write its figures (scene, frames, money, traffic...) to FILE as JSON")
        ->type_name("FILE");
    app.add_option("--traffic", r.traffic, "the city's traffic cap for this run (0..200 cars)")
        ->type_name("N");
    app.add_option("--threads", r.threads,
                   "threads for the simulation's parallel work this run (1..64; results do not change)")
        ->type_name("N");
}

}  // namespace

// Callers have to look at error before they use the fields, because a failed check does not stop
// the others from being filled in.
AppOptions AppOptions::parse(const std::vector<std::string>& args) {
    AppOptions o;
    Raw r;
    CLI::App app("Open City, an open-city car game.", "opencity");
    define(app, o, r);
    try {
        // CLI11 takes the arguments of a vector from its back, so they must be handed over in
        // reverse.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        o.error = e.what();
        return o;
    }
    // Help wins over the range and combination checks below, though not over an argument that
    // CLI11 cannot parse.
    if (o.help) return o;
    // Tells an option left out from one given the same value as its default, such as --quality 0.
    auto given = [&](const char* name) { return app.count(name) > 0; };
    // Keeps the first message and drops later ones, and the checks carry on instead of returning.
    auto fail = [&](std::string msg) {
        if (o.error.empty()) o.error = std::move(msg);
    };

    if (given("--frames")) {
        o.frames = std::min(r.frames, kMaxFrames);
        if (r.frames > kMaxFrames) o.notes.push_back("--frames clamped to " + std::to_string(kMaxFrames));
    }
    if (given("--seconds")) {
        if (r.seconds < 0) fail("--seconds needs a number >= 0");
        o.seconds = std::min(r.seconds, kMaxSeconds);
        if (r.seconds > kMaxSeconds) o.notes.push_back("--seconds clamped to " + shortNumber(kMaxSeconds));
    }
    if (given("--dt")) {
        // A step of zero or less is an error, while a positive one outside the range is clamped
        // with a note: --dt 5 becomes 1. The second test of r.dt > 0 keeps the note from appearing
        // on top of the error.
        if (!(r.dt > 0)) fail("--dt needs a step > 0 seconds");
        const double d = std::clamp(r.dt, kMinDt, kMaxDt);
        if (d != r.dt && r.dt > 0)
            o.notes.push_back("--dt " + shortNumber(r.dt) + " clamped to " + shortNumber(d));
        o.dt = static_cast<float>(d);
        o.dtGiven = true;
    }
    if (given("--dt-jitter")) {
        if (r.dtJitter < 0) fail("--dt-jitter needs a share >= 0");
        // Staying below 1 keeps the frame loop's factor of 1 + jitter positive: at 0.9 a step
        // shrinks to no less than about a tenth.
        o.dtJitter = static_cast<float>(std::min(r.dtJitter, 0.9));
        if (r.dtJitter > 0.9) o.notes.push_back("--dt-jitter clamped to 0.9");
    }
    for (const char* name : {"--width", "--height"}) {
        if (!given(name)) continue;
        // Index 2 is the first letter after the two dashes, so it tells the two names apart.
        const int v = name[2] == 'w' ? r.width : r.height;
        if (v <= 0) {
            fail(std::string(name) + " needs a size in pixels > 0");
            continue;
        }
        // Sizes above zero are brought into range with a note: --width 20 becomes 64.
        const int c = std::clamp(v, kMinSize, kMaxSize);
        if (c != v)
            o.notes.push_back(std::string(name) + " " + std::to_string(v) + " clamped to " +
                              std::to_string(c));
        (name[2] == 'w' ? o.width : o.height) = c;
    }
    if (given("--quality")) o.quality = r.quality;
    if (given("--traffic")) {
        // Zero is a valid cap and means no error. A negative number sets the error and leaves 0 in
        // the field.
        if (r.traffic < 0) fail("--traffic needs a number of cars >= 0");
        const int64_t c = std::min<int64_t>(r.traffic, kMaxTraffic);
        if (c != r.traffic && r.traffic > 0)
            o.notes.push_back("--traffic " + std::to_string(r.traffic) + " clamped to " + std::to_string(c));
        o.traffic = static_cast<int>(std::max<int64_t>(c, 0));
    }
    if (given("--threads")) {
        // Unlike the traffic cap, zero is an error here, and the field then holds 1.
        if (r.threads < 1) fail("--threads needs a number of threads >= 1");
        const int64_t c = std::min<int64_t>(r.threads, kMaxThreads);
        if (c != r.threads && r.threads > 0)
            o.notes.push_back("--threads " + std::to_string(r.threads) + " clamped to " + std::to_string(c));
        o.threads = static_cast<int>(std::max<int64_t>(c, 1));
    }
    for (const std::string& p : r.prefs) {
        auto parsed = parsePref(p);
        if (auto* msg = std::get_if<std::string>(&parsed))
            fail(*msg);
        else
            o.setPrefs.push_back(std::get<PrefAssignment>(std::move(parsed)));
    }
    // Ties each raw string to its path by reference, so that one loop can check and convert them
    // all; a new file option needs just another entry.
    struct PathOption {
        const char* name;
        const std::string& raw;
        std::filesystem::path& out;
    };
    for (const PathOption& p :
         {PathOption{"--record", r.record, o.record}, PathOption{"--replay", r.replay, o.replay},
          PathOption{"--screenshot", r.screenshot, o.screenshot}, PathOption{"--log", r.log, o.logFile},
          PathOption{"--data-dir", r.dataDir, o.dataDir}, PathOption{"--net-trace", r.netTrace, o.netTrace},
          PathOption{"--stats", r.stats, o.stats}}) {
        // An option given an empty name, as in --log "", is an error. One left out yields an empty
        // path, which the checks below read as not given.
        if (given(p.name) && p.raw.empty()) fail(std::string(p.name) + " needs a file name");
        p.out = p.raw;
    }
    if (given("--scene") && o.scene.empty()) fail("--scene needs a scene name");
    // These combinations are tested once the fields are filled, so the order of the options on the
    // command line does not matter.
    if (!o.screenshot.empty() && o.headless)
        fail("--screenshot needs a window; it cannot be used with --headless");
    if (o.realtime && !o.headless) fail("--realtime paces headless runs; a window already runs in real time");
    if (o.dtJitter > 0 && !o.headless) fail("--dt-jitter is for headless runs");
    if (given("--server")) {
        // Trims o.serverUrl in place as well. As it runs after the parse, --allow-insecure-http
        // may stand before or after --server.
        if (auto msg = checkServerUrl(o.serverUrl, o.allowInsecureHttp); !msg.empty()) fail(msg);
    }
    if (o.dumpPrefs && (!o.record.empty() || !o.replay.empty()))
        fail("--dump-prefs prints and exits; it does not run, record or replay");
    return o;
}

// o and r are here only for define() to bind to; nothing is parsed. Sharing the definitions keeps
// the help in step with what parse() accepts.
std::string AppOptions::usage(const std::string& program) {
    AppOptions o;
    Raw r;
    CLI::App app("Open City, an open-city car game.", program);
    define(app, o, r);
    return app.help();
}

std::filesystem::path AppOptions::defaultDataDir(const std::string& app) {
    // A relative XDG_DATA_HOME is ignored, as the XDG specification asks, and an empty variable
    // counts as unset. Without a HOME either, the data goes to a hidden folder in the working
    // directory: "opencity" becomes ".opencity".
    if (const char* xdg = std::getenv("XDG_DATA_HOME");
        xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg) / app;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / app;
    return std::filesystem::current_path() / ("." + app);
}

}  // namespace engine
