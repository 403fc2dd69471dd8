/*
 * Runs the review prompt as a routine that spans many frames. At start it requests review info
 * from the client on the same object; Open later waits for the right moment, launches the flow
 * with that info and polls for its result. Success is saved, which stops later calls at their
 * first check.
 */
#include "game/services/AppRating.h"

#include <memory>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "game/flow/SavedData.h"
#include "game/services/RateGameManager.h"

engine::InstanceSlot<AppRating> AppRating::Instance;

const char* reviewErrorName(ReviewError error) {
    switch (error) {
        case ReviewError::NoError:
            return "NoError";
        case ReviewError::InvalidRequest:
            return "InvalidRequest";
        case ReviewError::PromptUnavailable:
            return "PromptUnavailable";
        case ReviewError::AlreadyShowing:
            return "AlreadyShowing";
    }
    return "Unknown";
}

void AppRating::awake() {
    Instance = this;
}

void AppRating::start() {
    reviewClient = getComponent<ReviewClient>();
    if (!reviewClient) {
        engine::Log::error("AppRating: no review client on " + gameObject().name());
        return;
    }
    // The answer may come after this component is gone, hence the Ref. On an error reviewInfo
    // stays empty, and Open still launches with it.
    reviewClient->requestReviewInfo(
        [self = engine::Ref<AppRating>(this)](std::optional<ReviewInfo> info, ReviewError error) {
            if (!self) return;
            if (error != ReviewError::NoError)
                engine::Log::error(std::string("AppRating: review info request failed: ") +
                                   reviewErrorName(error));
            else
                self->reviewInfo = std::move(info);
        });
}

engine::Routine AppRating::Open() {
    if (saved::Rated.get() != 0) {
        engine::Log::message("Already rated");
        co_return;
    }
    // One flow at a time: a second call ends here while the first is waiting or running. Each exit
    // below must clear the flag.
    if (opening_) co_return;
    opening_ = true;
    // Both conditions must hold in the same check; an unset canAsk counts as consent.
    co_await engine::WaitUntil{[this] { return RateGameManager::RequestRating() && (!canAsk || canAsk()); }};
    if (!reviewClient) {
        engine::Log::error("Error of requesting!");
        opening_ = false;
        co_return;
    }
    // The completion comes on a later frame, while this component may already be gone: the client's
    // callback holds its own share of the result.
    flowResult_ = std::make_shared<std::optional<ReviewError>>();
    reviewClient->launchReviewFlow(reviewInfo, [result = flowResult_](ReviewError e) { *result = e; });
    engine::Log::message("Rated!");
    co_await engine::WaitUntil{[this] { return flowResult_->has_value(); }};
    // Copied out before the reset below frees the shared result.
    const ReviewError error = **flowResult_;
    flowResult_.reset();
    reviewInfo.reset();
    opening_ = false;
    if (error != ReviewError::NoError) {
        engine::Log::error(std::string("Error of requesting! ") + reviewErrorName(error));
        co_return;
    }
    // Reached only without an error; after a failed flow the saved value is unchanged, so Open can
    // be called again.
    saved::Rated.set(1);
}
