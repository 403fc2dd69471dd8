#pragma once
#include <map>
#include <string>
#include <string_view>

namespace engine {

// The figures of one run, by name: features set or add to them as they happen (traffic, zones, ...),
// and the app writes them out at the end (`--stats`). Reset with every other static.
class RunStats {
public:
    static void set(std::string_view name, double value);
    static void add(std::string_view name, double delta = 1);
    // Keeps the larger of the stored figure and `value`.
    static void raise(std::string_view name, double value);
    // The figure, or `fallback` when nothing reported it.
    static double get(std::string_view name, double fallback = 0);
    static bool has(std::string_view name);
    static const std::map<std::string, double, std::less<>>& all();
};

}  // namespace engine
