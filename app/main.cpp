#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/app/AppOptions.h"
#include "engine/base/DataDirLock.h"
#include "engine/base/Log.h"
#include "engine/base/PrefsStore.h"
#include "engine/base/Random.h"
#include "engine/base/SecretStore.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/flow/Autopilot.h"
#include "scenes/Scenes.h"

#ifdef OPENCITY_HAS_WINDOW
#include "engine/gl/GlFrontEnd.h"
#endif

namespace {

void applyPrefs(const engine::AppOptions& opts, engine::PrefsStore& prefs) {
    using Type = engine::AppOptions::PrefAssignment::Type;
    for (const auto& p : opts.setPrefs) {
        switch (p.type) {
            case Type::Int:
                prefs.setInt(p.key, static_cast<int32_t>(std::stol(p.value)));
                break;
            case Type::Float:
                prefs.setFloat(p.key, std::stof(p.value));
                break;
            case Type::String:
                prefs.setString(p.key, p.value);
                break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const engine::AppOptions opts = engine::AppOptions::parse(args);
    if (opts.help) {
        std::cout << engine::AppOptions::usage("opencity");
        return 0;
    }
    if (!opts.error.empty()) {
        std::cerr << "opencity: " << opts.error << "\n\n" << engine::AppOptions::usage("opencity");
        return 2;
    }
    if (!opts.logFile.empty()) engine::Log::setFile(opts.logFile);

    std::error_code ec;
    const std::filesystem::path dataDir =
        opts.dataDir.empty() ? engine::AppOptions::defaultDataDir("opencity") : opts.dataDir;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        engine::Log::error("Cannot create the data directory " + dataDir.string() + ": " + ec.message());
        return 1;
    }
    // Saved data: one writer per data directory; a dump alone only reads and needs no lock.
    const bool readOnly = opts.dumpPrefs && opts.setPrefs.empty();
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
    if (!opts.setPrefs.empty()) prefs->save();
    if (opts.dumpPrefs) {
        std::cout << prefs->dumpText();
        return prefs->dirty() || (readOnly && prefs->foundDamaged()) ? 1 : 0;
    }

    engine::WorldConfig config;
    config.prefs = std::move(prefs);
    config.secrets = engine::SecretStore::openFile(dataDir / "secrets.dat");
    if (!config.secrets) {
        engine::Log::error(unreadable);
        return 1;
    }
    if (opts.seed != 0) {
        config.seed = opts.seed;
    } else {
        // A different city start point and decoration each run unless a seed is asked for.
        const auto bytes = engine::SecureRandom::bytes(8);
        config.seed = 0;
        for (uint8_t b : bytes) config.seed = config.seed << 8 | b;
    }
    config.audioDevice = !opts.headless;
    engine::World world(std::move(config));
    scenes::registerScenes(world.sceneList());
    if (opts.quality) world.quality().setLevel(*opts.quality);
    if (opts.autopilot) world.createObject("Autopilot")->addComponent<Autopilot>();

    std::unique_ptr<engine::FrontEnd> frontEnd;
    if (!opts.headless) {
#ifdef OPENCITY_HAS_WINDOW
        frontEnd = engine::gl::createFrontEnd(world, opts);
        if (!frontEnd) {
            engine::Log::error("No window could be opened; run with --headless or under xvfb-run");
            return 1;
        }
#else
        engine::Log::error("This build has no window; run with --headless");
        return 1;
#endif
    }

    const bool started = opts.scene.empty() ? world.loadSceneNow(0) : world.loadSceneNow(opts.scene);
    if (!started) return 2;
    engine::AppRunner runner(world, opts, frontEnd.get());
    int code = runner.run();
    frontEnd.reset();
    if (world.prefs().dirty() || world.secrets().dirty()) {
        engine::Log::error("Changes to the saved data in " + dataDir.string() +
                           " were not saved (see above)");
        if (code == 0) code = 1;
    }
    return code;
}
