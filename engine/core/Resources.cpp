/*
 * Keeps a sorted map from names to typed loaders and the objects they made. Defining a name only
 * stores its loader; the first load runs it and caches the result, which later loads share until a
 * reset, a redefinition or an undefine drops it.
 */
#include "engine/core/Resources.h"

#include <map>

#include "engine/base/Log.h"
#include "engine/core/Statics.h"

namespace engine {
namespace {

struct Entry {
    std::type_index type = typeid(void);
    std::function<std::shared_ptr<void>()> loader;
    std::shared_ptr<void> loaded;
};

struct Registry {
    std::map<std::string, Entry, std::less<>> entries;
    Registry() {
        // A reset drops only the cached objects. Callers that still hold a shared pointer keep
        // their copy alive, while the next load makes a new one.
        StaticRegistry::add([this] {
            for (auto& [name, e] : entries) e.loaded.reset();
        });
    }
};

// Built on first use, so a name can be bound during static initialisation.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void Resources::defineErased(std::string name, std::type_index type,
                             std::function<std::shared_ptr<void>()> l) {
    Entry& e = registry().entries[std::move(name)];
    e.type = type;
    e.loader = std::move(l);
    e.loaded.reset();
}

std::shared_ptr<void> Resources::loadErased(std::string_view name, std::type_index type) {
    auto& entries = registry().entries;
    const auto it = entries.find(name);
    if (it == entries.end()) {
        Log::error("Resources: no resource named \"" + std::string(name) + "\"");
        return nullptr;
    }
    Entry& e = it->second;
    // The types must match exactly, even for a base class, because load casts the untyped pointer
    // back without a check.
    if (e.type != type) {
        Log::error("Resources: \"" + std::string(name) + "\" is not of the type asked for");
        return nullptr;
    }
    // A null result is not cached, so the loader runs again on the next load.
    if (!e.loaded) {
        e.loaded = e.loader();
        if (!e.loaded) Log::error("Resources: \"" + std::string(name) + "\" could not be loaded");
    }
    return e.loaded;
}

bool Resources::isDefined(std::string_view name) {
    return registry().entries.find(name) != registry().entries.end();
}

bool Resources::isLoaded(std::string_view name) {
    const auto it = registry().entries.find(name);
    return it != registry().entries.end() && it->second.loaded;
}

void Resources::undefine(std::string_view name) {
    auto& entries = registry().entries;
    if (const auto it = entries.find(name); it != entries.end()) entries.erase(it);
}

std::vector<std::string> Resources::names() {
    std::vector<std::string> out;
    for (const auto& [name, e] : registry().entries) out.push_back(name);
    return out;
}

}  // namespace engine
