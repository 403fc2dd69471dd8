/*
 * Keeps secrets in a map and writes the complete map to a private StoreFile after each change, as
 * records of key and value. `set` and `erase` alter the map first and then go through `persist`,
 * so memory is up to date even if the write fails; `dirty_` then stays set until a later `save`
 * succeeds.
 */
#include "engine/base/SecretStore.h"

#include "engine/base/StoreFile.h"

namespace engine {

SecretStore::SecretStore(std::unique_ptr<StoreFile> file) : file_(std::move(file)) {}

SecretStore::~SecretStore() {
    // Changes are written at once, so the store is dirty here only if the last write failed.
    if (dirty_ && file_ && !file_->readOnly()) save();
}

std::unique_ptr<SecretStore> SecretStore::inMemory() {
    return std::unique_ptr<SecretStore>(new SecretStore(nullptr));
}

std::unique_ptr<SecretStore> SecretStore::openFile(const std::filesystem::path& file, StoreAccess access) {
    auto storeFile = std::make_unique<StoreFile>(file, StoreFile::Options{.header = "opencity-secrets 1",
                                                                          .what = "Secrets",
                                                                          .mode = 0600,
                                                                          .isPrivate = true,
                                                                          .access = access});
    std::unique_ptr<SecretStore> store(new SecretStore(std::move(storeFile)));
    if (!store->load()) return nullptr;
    return store;
}

// False when the file could not be read; a damaged file leaves the store empty.
bool SecretStore::load() {
    auto loaded = file_->load();
    if (loaded.status == StoreFile::LoadStatus::Unreadable) return false;
    foundDamaged_ = loaded.status == StoreFile::LoadStatus::Damaged;
    size_t line = 1;
    for (auto& record : loaded.records) {
        ++line;
        // The size test comes first because it guards both index accesses; `emplace` refuses a key
        // seen before.
        if (record.size() != 2 || !values_.emplace(std::move(record[0]), std::move(record[1])).second) {
            values_.clear();
            foundDamaged_ = true;
            // Moving the fields out leaves the record's size as it was, so it can still tell the
            // two causes apart.
            file_->reject((record.size() != 2 ? "wrong field count" : "duplicate key") +
                          std::string(" on line ") + std::to_string(line));
            return true;
        }
    }
    return true;
}

std::optional<std::string> SecretStore::get(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool SecretStore::has(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void SecretStore::set(std::string_view key, std::string_view value) {
    const auto it = values_.find(key);
    // An unchanged value causes no write, not even a retry of one that failed earlier.
    if (it != values_.end() && it->second == value) return;
    if (it != values_.end()) {
        it->second = value;
    } else {
        values_.emplace(std::string(key), std::string(value));
    }
    persist();
}

void SecretStore::erase(std::string_view key) {
    const auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    persist();
}

void SecretStore::persist() {
    // Set before the call, because `save` does nothing on a clean store.
    dirty_ = true;
    save();
}

bool SecretStore::save() {
    if (!dirty_) return true;
    if (file_) {
        std::vector<StoreFile::Record> records;
        records.reserve(values_.size());
        for (const auto& [key, value] : values_) records.push_back({key, value});
        if (!file_->save(records)) return false;
    }
    dirty_ = false;
    return true;
}

}  // namespace engine
