/*
 * Plays the city's review prompt from start to end in game time. Entering scene 8 builds a hub and
 * a rating object, and playUntil then runs frames until the game clock reaches a given time.
 * AppRating drives the ReviewClient on its own object in two steps, info request and launch, and
 * the results are read from saved keys, logs and analytics events. The last two tests check the
 * registered city scene and the time gate alone.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/flow/PauseUI.h"
#include "game/flow/ReviewPrompt.h"
#include "game/services/AppRating.h"
#include "game/services/GameAnalytics.h"
#include "game/services/RateGameManager.h"
#include "scenes/Scenes.h"
#include "tests/support/FakeAnalytics.h"
#include "tests/support/Harness.h"

using engine::GameObject;

namespace {

// A review client that fails both steps, as a store without a review service would.
class FailingReviewClient : public ReviewClient {
public:
    void requestReviewInfo(InfoDone done) override {
        startRoutine(later([done] { done(std::nullopt, ReviewError::PromptUnavailable); }));
    }
    void launchReviewFlow(const std::optional<ReviewInfo>& info, FlowDone done) override {
        ++launches;
        // The info is a reference, so it is read now, before the frame of delay. A missing info
        // gives InvalidRequest, so that code in the log shows that the launch was reached even
        // after a failed request.
        const ReviewError e = info ? ReviewError::PromptUnavailable : ReviewError::InvalidRequest;
        startRoutine(later([done, e] { done(e); }));
    }
    int launches = 0;

private:
    // The function is taken by value because the coroutine keeps its own copy across the co_await,
    // after the caller's lambda is gone.
    engine::Routine later(std::function<void()> what) {
        co_await engine::NextFrame{};
        what();
    }
};

// The city's build index with only what the review needs: the hub and its driving panel, and the
// rating object with its client.
class ReviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        analytics = testing_support::FakeAnalyticsClient::installReady();
        h.addScene(0, "Other", [](engine::World&) {});
        // The builder runs at load time, so each visit gets a new hub and rating object, and
        // failingClient is read then, not here.
        h.addScene(8, "FreeMap", [this](engine::World&) {
            auto* canvas = GameObject::create("Canvas");
            canvas->addComponent<engine::UiRect>();
            canvas->addComponent<engine::Canvas>();
            auto* inGame = GameObject::create("InGame", &canvas->transform());
            inGame->addComponent<engine::UiRect>();
            auto* hub = GameObject::create("Hub")->addComponent<PauseUI>();
            hub->isRacing = false;
            hub->inGameCont = inGame->addComponent<engine::UiContainer>();
            auto* rating = GameObject::create("AppRating");
            if (failingClient)
                rating->addComponent<FailingReviewClient>();
            else
                rating->addComponent<ReviewPrompt>();
            rating->addComponent<AppRating>();
        });
        GameObject::create("Analytics")->addComponent<Analytics::GameAnalytics>();
    }
    void enterCity() {
        ASSERT_TRUE(h->loadSceneNow(8));
        h.frames(1);
    }
    // Game time since the run started, in coarse steps (the gate counts game time).
    void playUntil(double t) {
        while (engine::Time::time() < t) h.frames(1, 0.25f);
    }
    // Looked up on each call because a reload replaces the rating object. Gives null when there is
    // no instance or when it carries another client.
    ReviewPrompt* prompt() {
        return AppRating::Instance ? AppRating::Instance->getComponent<ReviewPrompt>() : nullptr;
    }

    testing_support::Harness h;
    std::shared_ptr<testing_support::FakeAnalyticsClient> analytics;
    bool failingClient = false;
};

TEST_F(ReviewTest, ShowsOnceAfterThePlayTimeAndNeverAgain) {
    enterCity();
    ASSERT_TRUE(prompt());
    playUntil(RateGameManager::SEC_TO_ASK_RATE - 1);
    EXPECT_FALSE(prompt()->isShowing()) << "not before six minutes of play";
    playUntil(RateGameManager::SEC_TO_ASK_RATE + 1);
    ASSERT_TRUE(prompt()->isShowing());
    // Already logged while the panel is waiting for a star, so the message does not mean that a
    // rating was sent.
    EXPECT_TRUE(h.logged("Rated!"));
    EXPECT_FALSE(prompt()->sendButton()->interactable) << "nothing to send before a star is picked";
    prompt()->starButton(4)->click();
    EXPECT_EQ(prompt()->stars(), 4);
    prompt()->sendButton()->click();
    h.frames(3);
    EXPECT_FALSE(prompt()->isShowing());
    EXPECT_EQ(engine::Prefs::getInt("Rated"), 1);
    EXPECT_EQ(engine::Prefs::getInt("RatedGame"), 1);
    ASSERT_FALSE(analytics->events.empty());
    EXPECT_EQ(analytics->events.back().name, "Review");
    // The star count must be held as a 64-bit integer: std::get fails on another type, even if the
    // number is 4.
    EXPECT_EQ(std::get<int64_t>(analytics->events.back().parameters.at(0).value), 4);

    // Another visit to the city: logged, never shown.
    engine::SceneManager::loadScene(8);
    h.frames(1);
    // The clock runs on across scene loads and is already past the limit, so the wait is counted
    // from the current time.
    playUntil(engine::Time::time() + RateGameManager::SEC_TO_ASK_RATE + 10);
    EXPECT_TRUE(h.logged("Already rated"));
    ASSERT_TRUE(prompt());
    EXPECT_FALSE(prompt()->isShowing());
    EXPECT_FALSE(prompt()->panel()->activeSelf());
}

TEST_F(ReviewTest, NotNowEndsTheFlowWithoutARating) {
    enterCity();
    playUntil(RateGameManager::SEC_TO_ASK_RATE + 1);
    ASSERT_TRUE(prompt()->isShowing());
    prompt()->notNowButton()->click();
    h.frames(3);
    EXPECT_FALSE(prompt()->isShowing());
    EXPECT_EQ(engine::Prefs::getInt("Rated"), 1) << "the flow ran: it is not offered again";
    // Rated records that the flow ran, RatedGame that stars were sent; declining sets only the
    // first.
    EXPECT_EQ(engine::Prefs::getInt("RatedGame"), 0);
}

TEST_F(ReviewTest, WaitsWhileTheHubIsPausedOrFinished) {
    enterCity();
    auto* hub = PauseUI::Instance.get();
    ASSERT_TRUE(hub);
    // Both flags are tried in turn once the play time is over. The change from one to the other
    // happens with no frame between, so the prompt gets no gap to open in.
    hub->isOnPause = true;
    playUntil(RateGameManager::SEC_TO_ASK_RATE + 5);
    EXPECT_FALSE(prompt()->isShowing());
    hub->isOnPause = false;
    hub->isFinished = true;
    h.frames(5);
    EXPECT_FALSE(prompt()->isShowing());
    hub->isFinished = false;
    h.frames(2);
    EXPECT_TRUE(prompt()->isShowing());
}

TEST_F(ReviewTest, AFailedFlowIsLoggedAndTriedAgainOnTheNextVisit) {
    // Must be set before enterCity, since the scene's builder picks the client.
    failingClient = true;
    enterCity();
    playUntil(RateGameManager::SEC_TO_ASK_RATE + 1);
    h.frames(3);
    EXPECT_TRUE(h.loggedError("AppRating: review info request failed: PromptUnavailable"));
    EXPECT_TRUE(h.loggedError("Error of requesting! InvalidRequest"));
    EXPECT_EQ(engine::Prefs::getInt("Rated"), 0);
    // Leaving and coming back builds a new client whose counter starts at 0, so the count of 1
    // below belongs to the second visit alone.
    engine::SceneManager::loadScene(0);
    h.frames(1);
    engine::SceneManager::loadScene(8);
    h.seconds(1.5);
    auto* client = AppRating::Instance->getComponent<FailingReviewClient>();
    ASSERT_TRUE(client);
    EXPECT_EQ(client->launches, 1) << "played long enough already: the new visit launches again";
}

TEST_F(ReviewTest, OnlyTheCityOpensTheReview) {
    ASSERT_TRUE(h->loadSceneNow(0));
    GameObject::create("Hub")->addComponent<PauseUI>()->isRacing = false;
    auto* rating = GameObject::create("AppRating");
    rating->addComponent<ReviewPrompt>();
    rating->addComponent<AppRating>();
    playUntil(RateGameManager::SEC_TO_ASK_RATE + 5);
    EXPECT_FALSE(rating->getComponent<ReviewPrompt>()->isShowing());
    EXPECT_FALSE(h.logged("Rated!"));
}

TEST(ReviewCityTest, TheCitySceneCarriesThePromptAndItsHubSchedulesIt) {
    testing_support::Harness h;
    scenes::registerScenes(h->sceneList());
    ASSERT_TRUE(h->loadSceneNow("FreeMap"));
    h.frames(2);
    ASSERT_TRUE(AppRating::Instance);
    EXPECT_TRUE(AppRating::Instance->getComponent<ReviewPrompt>());
    EXPECT_FALSE(AppRating::Instance->isOpening()) << "the hub waits a second first";
    // Two frames plus 1.2 s pass the hub's one-second wait but are far from the play time, so the
    // flow is opening while the panel is still hidden.
    h.seconds(1.2);
    EXPECT_TRUE(AppRating::Instance->isOpening()) << "waiting for the play time";
    EXPECT_FALSE(AppRating::Instance->getComponent<ReviewPrompt>()->isShowing());
}

TEST(RateGameManagerTest, AsksAfterThePlayTimeUnlessRated) {
    struct Case {
        double time;
        int ratedGame;
        bool asks;
    };
    // 359.5 and 360.5 sit on either side of the 360 s limit; at 400 s only RatedGame = 1 holds the
    // question back. A new harness per case puts the clock back to 0.
    for (const Case c :
         {Case{0, 0, false}, Case{359.5, 0, false}, Case{360.5, 0, true}, Case{400, 1, false}}) {
        testing_support::Harness h;
        engine::Prefs::setInt("RatedGame", c.ratedGame);
        while (engine::Time::time() < c.time) h.frames(1, 0.5f);
        EXPECT_EQ(RateGameManager::RequestRating(), c.asks) << c.time << " s, RatedGame " << c.ratedGame;
        EXPECT_EQ(RateGameManager::HasRated(), c.ratedGame == 1);
    }
}

}  // namespace
