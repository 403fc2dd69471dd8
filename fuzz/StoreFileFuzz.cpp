#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/PrefsStore.h"

// Any bytes as the preferences file: the store opens, either with what the file held or empty after
// moving a corrupt file aside, and never crashes; whatever it holds saves and reopens the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path dir = [] {
        engine::Log::setStderr(false);
        auto d = std::filesystem::temp_directory_path() / ("oc-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "prefs.dat";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::string first;
    {
        auto store = engine::PrefsStore::openFile(file);
        if (!store) __builtin_trap();  // a regular file is always read, damaged or not
        first = store->dumpText();
        store->setInt("fuzz-touch", 1);  // makes it dirty so it saves
        store->deleteKey("fuzz-touch");
        store->save();
    }
    auto again = engine::PrefsStore::openFile(file);
    if (again->dumpText() != first) __builtin_trap();
    return 0;
}
