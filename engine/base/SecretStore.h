#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/StoreAccess.h"

namespace engine {

class StoreFile;

// Key -> string secrets such as the installation identifier. A file-backed store keeps its file
// at mode 0600 and rewrites it atomically on every change. Values never appear in log lines.
// Main thread only.
class SecretStore {
public:
    static std::unique_ptr<SecretStore> inMemory();
    // Loads the file if present, tightening looser permissions (logged; read-only: only logged). A
    // damaged file is logged, moved aside (read-write) and the store starts empty. Null (logged) when
    // the file is there but cannot be read (permissions, I/O error, not a regular file).
    static std::unique_ptr<SecretStore> openFile(const std::filesystem::path& file,
                                                 StoreAccess access = StoreAccess::ReadWrite);
    ~SecretStore();  // retries a write that failed

    std::optional<std::string> get(std::string_view key) const;
    bool has(std::string_view key) const;
    // A failed write is logged; the value stays in memory, the store is dirty and the next change
    // or save() rewrites the file.
    void set(std::string_view key, std::string_view value);
    void erase(std::string_view key);
    // Retries a failed write; true when nothing is left unsaved.
    bool save();
    bool dirty() const { return dirty_; }
    bool foundDamaged() const { return foundDamaged_; }

private:
    explicit SecretStore(std::unique_ptr<StoreFile> file);
    bool load();
    void persist();

    std::map<std::string, std::string, std::less<>> values_;
    std::unique_ptr<StoreFile> file_;  // null for an in-memory store
    bool dirty_ = false;
    bool foundDamaged_ = false;
};

}  // namespace engine
