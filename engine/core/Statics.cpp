/*
 * Collects reset functions in a function-local list, which exists as soon as the first static
 * registers, and runs them in order.
 */
#include "engine/core/Statics.h"

#include <vector>

namespace engine {
namespace {
std::vector<std::function<void()>>& resets() {
    static std::vector<std::function<void()>> r;
    return r;
}
}  // namespace

void StaticRegistry::add(std::function<void()> reset) {
    resets().push_back(std::move(reset));
}

void StaticRegistry::resetAll() {
    for (auto& r : resets()) r();
}

}  // namespace engine
