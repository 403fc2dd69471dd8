#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Statics.h"

namespace Analytics {

// The standard event and parameter names of the analytics service.
inline constexpr const char* kAdImpressionEvent = "ad_impression";
inline constexpr const char* kPurchaseEvent = "purchase";
inline constexpr const char* kLevelUpEvent = "level_up";
inline constexpr const char* kLevelParameter = "level";

struct Parameter {
    std::string name;
    std::variant<std::string, int64_t> value;
};

// The result of the client's dependency check: available, or the reason it is not.
struct DependencyStatus {
    bool available = false;
    std::string reason;  // "Available" when available
};

// What the game needs from an analytics service client.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;
    // Calls `done` once the client's dependency check has completed: at once (on the caller's thread)
    // when it has already, otherwise on the client's worker thread when it does.
    virtual void checkDependencies(std::function<void(const DependencyStatus&)> done) = 0;
    virtual void logEvent(const std::string& name, const std::vector<Parameter>& parameters = {}) = 0;

    // The process-wide client, installed by the app (tests install their own). None: analytics is off.
    static engine::Static<std::shared_ptr<AnalyticsClient>> Installed;
};

}  // namespace Analytics
