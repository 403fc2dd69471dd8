#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "game/services/ReviewClient.h"

// Asks the player for a review once per installation. The review client is a component on the same
// object (the city scene puts the in-game prompt there). `Open` waits for the rating gate (enough play,
// not rated) and for `canAsk` (the hub: driving, no panel open), then launches the flow; a completed flow
// writes "Rated" = 1 and the prompt never shows again.
class AppRating : public engine::Component {
public:
    static engine::InstanceSlot<AppRating> Instance;

    engine::Ref<ReviewClient> reviewClient;
    std::optional<ReviewInfo> reviewInfo;
    std::string url;  // the store page; the in-game prompt needs none
    std::function<bool()> canAsk;

    engine::Routine Open();
    // A flow is waiting for its moment or running.
    bool isOpening() const { return opening_; }

    void awake() override;
    void start() override;

private:
    bool opening_ = false;
    std::shared_ptr<std::optional<ReviewError>> flowResult_;
};
