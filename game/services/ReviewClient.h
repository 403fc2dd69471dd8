#pragma once
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Component.h"

// What the review client hands out for one review flow; launching needs it.
struct ReviewInfo {
    std::string token;
};

enum class ReviewError { NoError = 0, InvalidRequest = 1, PromptUnavailable = 2, AlreadyShowing = 3 };

const char* reviewErrorName(ReviewError error);

// What the game needs from an in-app review client. Both operations are asynchronous: their completion
// arrives on a later frame, never inside the call.
class ReviewClient : public engine::Component {
public:
    using InfoDone = std::function<void(std::optional<ReviewInfo>, ReviewError)>;
    using FlowDone = std::function<void(ReviewError)>;

    virtual void requestReviewInfo(InfoDone done) = 0;
    // Success means the flow ran to its end, whatever the player chose in it (as with the stores' flows,
    // the game is not told whether a review was left).
    virtual void launchReviewFlow(const std::optional<ReviewInfo>& info, FlowDone done) = 0;
};
