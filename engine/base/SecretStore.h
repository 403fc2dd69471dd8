#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class StoreFile;

// Key -> string secrets such as the installation identifier. A file-backed store keeps its file
// at mode 0600 and rewrites it atomically on every change. Values never appear in log lines.
// Main thread only.
class SecretStore {
public:
    static std::unique_ptr<SecretStore> inMemory();
    // Loads the file if present, tightening looser permissions (logged). A corrupt file is logged,
    // moved aside and the store starts empty.
    static std::unique_ptr<SecretStore> openFile(const std::filesystem::path& file);
    ~SecretStore();

    std::optional<std::string> get(std::string_view key) const;
    bool has(std::string_view key) const;
    // A failed write is logged; the value stays in memory and the next change rewrites the file.
    void set(std::string_view key, std::string_view value);
    void erase(std::string_view key);

private:
    explicit SecretStore(std::unique_ptr<StoreFile> file);
    void load();
    void persist();

    std::map<std::string, std::string, std::less<>> values_;
    std::unique_ptr<StoreFile> file_;  // null for an in-memory store
};

}  // namespace engine
