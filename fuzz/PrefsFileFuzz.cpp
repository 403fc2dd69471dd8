#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/PrefsStore.h"
#include "fuzz/StoreInput.h"

// Any bytes as the preferences file: the store opens, either with what the file held or empty after
// moving a corrupt file aside, and never crashes; whatever it holds saves and reopens the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path dir = [] {
        engine::Log::setStderr(false);
        return std::filesystem::temp_directory_path() / ("oc-fuzz-prefs-" + std::to_string(::getpid()));
    }();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "prefs.dat";
    const std::string bytes = fuzz::storeFileBytes(data, size, "opencity-prefs 1");
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string first;
    {
        auto store = engine::PrefsStore::openFile(file);
        if (!store) __builtin_trap();  // a regular file is always read, damaged or not
        first = store->dumpText();
        // A key the input does not hold, set and deleted: the store is dirty and saves what it read.
        std::string touch = "fuzz-touch";
        while (store->hasKey(touch)) touch += '+';
        store->setInt(touch, 1);
        store->deleteKey(touch);
        store->save();
    }
    auto again = engine::PrefsStore::openFile(file);
    if (again->dumpText() != first) __builtin_trap();
    std::filesystem::remove_all(dir);
    return 0;
}
