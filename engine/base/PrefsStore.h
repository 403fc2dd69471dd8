#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/base/StoreAccess.h"

namespace engine {

class StoreFile;

enum class PrefType { Int, Float, String };

// Player preferences: per key exactly one value of one type. Keys are arbitrary bytes, compared
// exactly. Reading a key as another type than it holds gives the caller's default. Main thread only.
class PrefsStore {
public:
    struct Entry {
        std::string key;
        PrefType type = PrefType::Int;
        int32_t i = 0;  // only the field matching `type` is meaningful
        float f = 0.f;
        std::string s;
    };

    static std::unique_ptr<PrefsStore> inMemory();
    // Loads the file if present. A damaged one is logged and the store starts empty (read-write:
    // the file is moved aside first; read-only: it stays, see foundDamaged). Null (logged) when the
    // file is there but cannot be read (permissions, I/O error, not a regular file): the caller must
    // not carry on as if it were a first run.
    static std::unique_ptr<PrefsStore> openFile(const std::filesystem::path& file,
                                                StoreAccess access = StoreAccess::ReadWrite);
    ~PrefsStore();  // a read-write file-backed store saves unsaved changes

    // The file was damaged when opened, so the store started empty.
    bool foundDamaged() const { return foundDamaged_; }

    int32_t getInt(std::string_view key, int32_t def = 0) const;
    float getFloat(std::string_view key, float def = 0.f) const;
    std::string getString(std::string_view key, std::string_view def = "") const;
    // Setting replaces any value of another type. Setting the value a key already holds
    // (bit-identical for floats) leaves the store clean.
    void setInt(std::string_view key, int32_t v);
    void setFloat(std::string_view key, float v);
    void setString(std::string_view key, std::string_view v);
    bool hasKey(std::string_view key) const;
    void deleteKey(std::string_view key);
    void deleteAll();

    std::vector<Entry> entries() const;  // sorted by key, unsigned byte order
    // "key\ttype\tvalue\n" per entry, sorted; type is int/float/string; floats in shortest
    // round-trip form; tab, newline and backslash in keys and strings escaped as \t \n \\.
    std::string dumpText() const;

    // Writes a dirty file-backed store atomically. False (logged, a repeat of the same failure only
    // once) on I/O failure or when read-only, leaving the store dirty so a later save retries; a
    // store still dirty at the end of a run therefore means lost changes. In memory it just clears
    // the dirty flag.
    bool save();
    bool dirty() const { return dirty_; }

    // Once per frame with real seconds: saves when dirty and `autosaveSeconds` (default 2) have
    // passed since the first unsaved change. After a failed save it waits another interval.
    void tick(double realDt);
    void setAutosaveSeconds(double seconds);  // >= 0; other values are logged and ignored

private:
    using Value = std::variant<int32_t, float, std::string>;

    explicit PrefsStore(std::unique_ptr<StoreFile> file);
    bool load();
    void set(std::string_view key, Value value);
    void markDirty();
    const Value* find(std::string_view key) const;

    std::map<std::string, Value, std::less<>> values_;
    std::unique_ptr<StoreFile> file_;  // null for an in-memory store
    bool dirty_ = false;
    bool foundDamaged_ = false;
    double unsavedSeconds_ = 0;
    double autosaveSeconds_ = 2;
};

}  // namespace engine
