#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/services/AnalyticsClient.h"

namespace testing_support {

// An analytics client whose dependency check completes when the test says (or at once), recording
// every event it is given.
class FakeAnalyticsClient : public Analytics::AnalyticsClient {
public:
    struct Event {
        std::string name;
        std::vector<Analytics::Parameter> parameters;
    };
    std::vector<Event> events;
    bool completeAtOnce = false;
    Analytics::DependencyStatus atOnceStatus{true, "Available"};

    void checkDependencies(std::function<void(const Analytics::DependencyStatus&)> done) override {
        if (completeAtOnce)
            done(atOnceStatus);
        else
            pending_ = std::move(done);
    }
    void complete(const Analytics::DependencyStatus& status) {
        if (pending_) pending_(status);
        pending_ = nullptr;
    }
    void logEvent(const std::string& name, const std::vector<Analytics::Parameter>& parameters) override {
        events.push_back({name, parameters});
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.name);
        return out;
    }

    // Installs a client that is ready at once (the usual case in scene tests).
    static std::shared_ptr<FakeAnalyticsClient> installReady() {
        auto client = std::make_shared<FakeAnalyticsClient>();
        client->completeAtOnce = true;
        Analytics::AnalyticsClient::Installed = client;
        return client;
    }

private:
    std::function<void(const Analytics::DependencyStatus&)> pending_;
};

}  // namespace testing_support
