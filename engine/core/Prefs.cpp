/*
 * Gives components static access to the preferences, secrets and application state of the current
 * world. Each call looks the world up afresh and forwards to it, so nothing is cached here and the
 * same call reaches another store once the current world changes.
 */
#include "engine/core/Prefs.h"

#include "engine/base/PrefsStore.h"
#include "engine/base/SecretStore.h"
#include "engine/core/World.h"

namespace engine {

int32_t Prefs::getInt(std::string_view key, int32_t def) {
    return World::current().prefs().getInt(key, def);
}
float Prefs::getFloat(std::string_view key, float def) {
    return World::current().prefs().getFloat(key, def);
}
std::string Prefs::getString(std::string_view key, std::string_view def) {
    return World::current().prefs().getString(key, def);
}
void Prefs::setInt(std::string_view key, int32_t v) {
    World::current().prefs().setInt(key, v);
}
void Prefs::setFloat(std::string_view key, float v) {
    World::current().prefs().setFloat(key, v);
}
void Prefs::setString(std::string_view key, std::string_view v) {
    World::current().prefs().setString(key, v);
}
bool Prefs::hasKey(std::string_view key) {
    return World::current().prefs().hasKey(key);
}
void Prefs::deleteKey(std::string_view key) {
    World::current().prefs().deleteKey(key);
}

// The default is used only when the store returns no value; an empty string that it does return is
// passed on unchanged. The result is a string of its own, so it does not depend on the lifetime of
// def.
std::string Secrets::get(std::string_view key, std::string_view def) {
    auto v = World::current().secrets().get(key);
    return v ? *v : std::string(def);
}
bool Secrets::has(std::string_view key) {
    return World::current().secrets().has(key);
}
void Secrets::set(std::string_view key, std::string_view value) {
    World::current().secrets().set(key, value);
}
void Secrets::erase(std::string_view key) {
    World::current().secrets().erase(key);
}

void Application::quit() {
    World::current().requestQuit();
}
bool Application::isFocused() {
    return World::current().focused();
}

}  // namespace engine
