#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/SecretStore.h"
#include "fuzz/StoreInput.h"

// Any bytes as the secrets file: the store opens (empty after moving a corrupt file aside) and never
// crashes; a value set afterwards and every value the file held survive a rewrite and a reopen, and
// the rewritten file is private to the user.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path dir = [] {
        engine::Log::setStderr(false);
        return std::filesystem::temp_directory_path() / ("oc-fuzz-secrets-" + std::to_string(::getpid()));
    }();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "secrets.dat";
    const std::string bytes = fuzz::storeFileBytes(data, size, "opencity-secrets 1");
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Keys the game keeps and a few a mutation may reach.
    static const char* const kProbes[] = {"install-id", "session", "token", "a", "", "k\tv"};
    std::optional<std::string> before[std::size(kProbes)];
    {
        auto store = engine::SecretStore::openFile(file);
        for (size_t i = 0; i < std::size(kProbes); ++i) before[i] = store->get(kProbes[i]);
        store->set("fuzz-written", std::string(reinterpret_cast<const char*>(data), size));
    }
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || (st.st_mode & 0777) != 0600) __builtin_trap();
    auto again = engine::SecretStore::openFile(file);
    if (again->get("fuzz-written") != std::string(reinterpret_cast<const char*>(data), size))
        __builtin_trap();
    for (size_t i = 0; i < std::size(kProbes); ++i)
        if (std::string(kProbes[i]) != "fuzz-written" && again->get(kProbes[i]) != before[i])
            __builtin_trap();
    std::filesystem::remove_all(dir);
    return 0;
}
