/*
 * Keeps typed preferences in a sorted map and carries them to and from a StoreFile as records of
 * type letter, key and value. `load` fills the map or, at the first bad record, empties it and
 * rejects the file. Setters and deletes only mark the store dirty; the data reaches the disk
 * through `save`, called directly, by `tick` once the autosave interval is over, or by the
 * destructor.
 */
#include "engine/base/PrefsStore.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/base/Log.h"
#include "engine/base/StoreFile.h"

namespace engine {
namespace {

// Floats are stored as their bit pattern so every value, NaN payloads included, round-trips.
std::string floatBits(float f) {
    // Zero padding gives the eight digits that `load` insists on: 1.0f is written as 3f800000 and
    // 0.0f as 00000000.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(std::bit_cast<uint32_t>(f)));
    return buf;
}

template <typename T>
bool parseWhole(std::string_view text, T& out, int base = 10) {
    // The whole text must be used up: "12" parses, while "12x" stops at the x and fails, as do a
    // leading space and a value too large for T.
    if (text.empty()) return false;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return ec == std::errc() && ptr == text.data() + text.size();
}

void escapeForDump(std::string_view raw, std::string& out) {
    for (char c : raw) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
}

}  // namespace

PrefsStore::PrefsStore(std::unique_ptr<StoreFile> file) : file_(std::move(file)) {}

PrefsStore::~PrefsStore() {
    // A clean store costs nothing here, since `save` returns at once. After a failed `load` no
    // file is left, so nothing is written.
    if (file_ && !file_->readOnly()) save();
}

std::unique_ptr<PrefsStore> PrefsStore::inMemory() {
    return std::unique_ptr<PrefsStore>(new PrefsStore(nullptr));
}

std::unique_ptr<PrefsStore> PrefsStore::openFile(const std::filesystem::path& file, StoreAccess access) {
    auto storeFile = std::make_unique<StoreFile>(
        file, StoreFile::Options{.header = "opencity-prefs 1", .what = "Preferences", .access = access});
    std::unique_ptr<PrefsStore> store(new PrefsStore(std::move(storeFile)));
    if (!store->load()) return nullptr;
    return store;
}

// False when the file could not be read; a damaged file leaves the store empty.
bool PrefsStore::load() {
    auto loaded = file_->load();
    if (loaded.status == StoreFile::LoadStatus::Unreadable) {
        file_.reset();  // never saved over the file that could not be read
        return false;
    }
    foundDamaged_ = loaded.status == StoreFile::LoadStatus::Damaged;
    size_t line = 1;
    for (auto& record : loaded.records) {
        ++line;
        const std::string where = " on line " + std::to_string(line);
        if (record.size() != 3) {
            // One bad record discards those already read, so callers see either the complete file
            // or an empty store.
            values_.clear();
            foundDamaged_ = true;
            file_->reject("wrong field count" + where);
            return true;
        }
        const std::string& type = record[0];
        Value value;
        bool ok = true;
        if (type == "i") {
            int32_t i = 0;
            ok = parseWhole(record[2], i);
            value = i;
        } else if (type == "f") {
            uint32_t bits = 0;
            // The length check refuses shortened bit patterns that would still parse, such as
            // "3f8".
            ok = record[2].size() == 8 && parseWhole(record[2], bits, 16);
            value = std::bit_cast<float>(bits);
        } else if (type == "s") {
            value = std::move(record[2]);
        } else {
            ok = false;
        }
        // When `ok` is false the insert is not attempted, so reaching this branch with `ok` true
        // means the key was already there.
        if (!ok || !values_.emplace(std::move(record[1]), std::move(value)).second) {
            values_.clear();
            foundDamaged_ = true;
            file_->reject((ok ? "duplicate key" : "malformed value") + where);
            return true;
        }
    }
    return true;
}

const PrefsStore::Value* PrefsStore::find(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

int32_t PrefsStore::getInt(std::string_view key, int32_t def) const {
    const Value* v = find(key);
    const auto* i = v ? std::get_if<int32_t>(v) : nullptr;
    return i ? *i : def;
}

float PrefsStore::getFloat(std::string_view key, float def) const {
    const Value* v = find(key);
    // get_if gives null for another type, so a stored int is not converted and the caller gets the
    // default, as for a missing key.
    const auto* f = v ? std::get_if<float>(v) : nullptr;
    return f ? *f : def;
}

std::string PrefsStore::getString(std::string_view key, std::string_view def) const {
    const Value* v = find(key);
    const auto* s = v ? std::get_if<std::string>(v) : nullptr;
    return s ? *s : std::string(def);
}

void PrefsStore::set(std::string_view key, Value value) {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::move(value));
        markDirty();
        return;
    }
    // Floats are compared by bits because == fails in two cases: a NaN never equals itself and
    // would dirty the store on every set, and 0.0f equals -0.0f, so a changed sign would be lost.
    const bool same =
        it->second.index() == value.index() &&
        (std::holds_alternative<float>(value) ? std::bit_cast<uint32_t>(std::get<float>(value)) ==
                                                    std::bit_cast<uint32_t>(std::get<float>(it->second))
                                              : it->second == value);
    if (same) return;
    it->second = std::move(value);
    markDirty();
}

void PrefsStore::setInt(std::string_view key, int32_t v) {
    set(key, v);
}
void PrefsStore::setFloat(std::string_view key, float v) {
    set(key, v);
}
void PrefsStore::setString(std::string_view key, std::string_view v) {
    set(key, std::string(v));
}

bool PrefsStore::hasKey(std::string_view key) const {
    return find(key) != nullptr;
}

void PrefsStore::deleteKey(std::string_view key) {
    const auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    markDirty();
}

void PrefsStore::deleteAll() {
    if (values_.empty()) return;
    values_.clear();
    markDirty();
}

std::vector<PrefsStore::Entry> PrefsStore::entries() const {
    std::vector<Entry> out;
    out.reserve(values_.size());
    for (const auto& [key, value] : values_) {
        Entry& e = out.emplace_back();
        e.key = key;
        if (const auto* i = std::get_if<int32_t>(&value)) {
            e.type = PrefType::Int;
            e.i = *i;
        } else if (const auto* f = std::get_if<float>(&value)) {
            e.type = PrefType::Float;
            e.f = *f;
        } else {
            e.type = PrefType::String;
            e.s = std::get<std::string>(value);
        }
    }
    return out;
}

std::string PrefsStore::dumpText() const {
    std::string out;
    for (const auto& [key, value] : values_) {
        escapeForDump(key, out);
        if (const auto* i = std::get_if<int32_t>(&value)) {
            out += "\tint\t" + std::to_string(*i);
        } else if (const auto* f = std::get_if<float>(&value)) {
            char buf[32];
            // to_chars ignores the locale and writes no terminating zero, hence the append up to
            // `result.ptr`.
            const auto result = std::to_chars(buf, buf + sizeof buf, *f);
            out += "\tfloat\t";
            out.append(buf, result.ptr);
        } else {
            out += "\tstring\t";
            escapeForDump(std::get<std::string>(value), out);
        }
        out += '\n';
    }
    return out;
}

// Rewrites the whole file from the map; `dirty_` falls only after the write succeeded, so a
// failure keeps the changes due for the next call.
bool PrefsStore::save() {
    if (!dirty_) return true;
    if (file_) {
        std::vector<StoreFile::Record> records;
        records.reserve(values_.size());
        for (const auto& [key, value] : values_) {
            if (const auto* i = std::get_if<int32_t>(&value)) {
                records.push_back({"i", key, std::to_string(*i)});
            } else if (const auto* f = std::get_if<float>(&value)) {
                records.push_back({"f", key, floatBits(*f)});
            } else {
                records.push_back({"s", key, std::get<std::string>(value)});
            }
        }
        if (!file_->save(records)) return false;
    }
    dirty_ = false;
    return true;
}

void PrefsStore::markDirty() {
    // The clock starts at the first unsaved change and later ones do not restart it; otherwise a
    // value changed every frame would put off the autosave for ever.
    if (!dirty_) unsavedSeconds_ = 0;
    dirty_ = true;
}

void PrefsStore::tick(double realDt) {
    if (!std::isfinite(realDt) || realDt < 0) {
        Log::error("PrefsStore::tick: invalid frame time " + std::to_string(realDt));
        return;
    }
    if (!dirty_) return;
    unsavedSeconds_ += realDt;
    // With the default 2 seconds and frames of 0.5, the fourth tick saves. Success needs no reset,
    // since `markDirty` does it at the next change; failure resets here so a failing disk is not
    // tried every frame.
    if (unsavedSeconds_ >= autosaveSeconds_ && !save()) unsavedSeconds_ = 0;
}

// Zero is allowed and makes a dirty store save on the next tick.
void PrefsStore::setAutosaveSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        Log::error("PrefsStore::setAutosaveSeconds: invalid interval " + std::to_string(seconds));
        return;
    }
    autosaveSeconds_ = seconds;
}

}  // namespace engine
