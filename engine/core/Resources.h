#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

// Named resources (materials, meshes, textures, templates) that code finds by name, the way an asset
// folder is searched. A name is bound once to a loader of one type (the game binds its own at start-up,
// like files shipped with it); the first load of a name runs the loader and keeps the result, so every
// later load returns the same object. `StaticRegistry::resetAll` drops what was loaded (a fresh run
// loads fresh copies) and keeps the bindings. Main thread only.
class Resources {
public:
    template <class T>
    using Loader = std::function<std::shared_ptr<T>()>;

    // Binds `name` to a loader; binding a name again replaces the loader and drops what it had loaded.
    template <class T>
    static void define(std::string name, Loader<T> loader) {
        defineErased(std::move(name), typeid(T),
                     [l = std::move(loader)]() -> std::shared_ptr<void> { return l ? l() : nullptr; });
    }
    // The resource of that name and type, loaded on first use. Null, with a logged error, when the name
    // is not bound, is bound to another type, or its loader gives nothing (tried again next time).
    template <class T>
    static std::shared_ptr<T> load(std::string_view name) {
        return std::static_pointer_cast<T>(loadErased(name, typeid(T)));
    }
    static bool isDefined(std::string_view name);
    static bool isLoaded(std::string_view name);
    // Removes a binding and what it had loaded.
    static void undefine(std::string_view name);
    static std::vector<std::string> names();  // sorted

private:
    static void defineErased(std::string name, std::type_index type,
                             std::function<std::shared_ptr<void>()> l);
    static std::shared_ptr<void> loadErased(std::string_view name, std::type_index type);
};

}  // namespace engine
