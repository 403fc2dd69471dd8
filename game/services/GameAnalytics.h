#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace Analytics {

// The run-long analytics component. The first one survives scene loads; a later copy destroys itself.
// Until an analytics service client is wired in, events go to the log and to `sentEvents`.
class GameAnalytics : public engine::Component {
public:
    static engine::InstanceSlot<GameAnalytics> gameAnalytics;

    bool canUseAnalytics = false;
    std::vector<std::string> sentEvents;

    void StartLevel(int i);
    void LogEvent(const std::string& eventName);

    void awake() override;

private:
    void send(const std::string& name);
};

}  // namespace Analytics
