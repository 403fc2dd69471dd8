#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The current world's preferences store, for components. Values are written to the store the moment
// they are set; the world persists it on quit, focus loss, scene load and a few seconds after changes.
class Prefs {
public:
    static int32_t getInt(std::string_view key, int32_t def = 0);
    static float getFloat(std::string_view key, float def = 0.f);
    static std::string getString(std::string_view key, std::string_view def = "");
    static void setInt(std::string_view key, int32_t v);
    static void setFloat(std::string_view key, float v);
    static void setString(std::string_view key, std::string_view v);
    static bool hasKey(std::string_view key);
    static void deleteKey(std::string_view key);
};

// The current world's protected store for secrets (the installation identifier).
class Secrets {
public:
    static std::string get(std::string_view key, std::string_view def = "");
    static bool has(std::string_view key);
    static void set(std::string_view key, std::string_view value);
    static void erase(std::string_view key);
};

// Application-level events and requests.
class Application {
public:
    static void quit();
    static bool isFocused();
};

}  // namespace engine
