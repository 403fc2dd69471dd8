#include "engine/base/SecretStore.h"

#include "engine/base/StoreFile.h"

namespace engine {

SecretStore::SecretStore(std::unique_ptr<StoreFile> file) : file_(std::move(file)) {}

SecretStore::~SecretStore() = default;

std::unique_ptr<SecretStore> SecretStore::inMemory() {
    return std::unique_ptr<SecretStore>(new SecretStore(nullptr));
}

std::unique_ptr<SecretStore> SecretStore::openFile(const std::filesystem::path& file) {
    auto storeFile = std::make_unique<StoreFile>(
        file, StoreFile::Options{
                  .header = "opencity-secrets 1", .what = "Secrets", .mode = 0600, .isPrivate = true});
    std::unique_ptr<SecretStore> store(new SecretStore(std::move(storeFile)));
    store->load();
    return store;
}

void SecretStore::load() {
    size_t line = 1;
    for (auto& record : file_->load()) {
        ++line;
        if (record.size() != 2 || !values_.emplace(std::move(record[0]), std::move(record[1])).second) {
            values_.clear();
            file_->reject((record.size() != 2 ? "wrong field count" : "duplicate key") +
                          std::string(" on line ") + std::to_string(line));
            return;
        }
    }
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
    if (!file_) return;
    std::vector<StoreFile::Record> records;
    records.reserve(values_.size());
    for (const auto& [key, value] : values_) records.push_back({key, value});
    file_->save(records);
}

}  // namespace engine
