/*
 * Drives the ads manager with two clients: a scripted one whose events the tests raise by hand,
 * and the house client that the manager adds when its object has none. Requests go down through
 * ShowAd or PingPopAd to the client's interstitial; the client's opened and closed events come
 * back up, and the manager freezes time and mutes sound, then restores both. Rewards are answered
 * without presenting an ad. Many checks read the log, so the wording of those messages is part of
 * what is tested.
 */
#include <gtest/gtest.h>

#include "engine/components/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/flow/RestoreAdHook.h"
#include "game/flow/SavedData.h"
#include "game/localization/LanguageManager.h"
#include "game/services/AdClient.h"
#include "game/services/AdsManager.h"
#include "game/services/HouseAdClient.h"
#include "game/settings/GlobalVolumeManager.h"
#include "tests/support/Harness.h"
#include "vehicle/CarDamage.h"
#include "vehicle/CarFactory.h"

using namespace engine;

namespace {

// A scripted ad client: counts interstitial requests and reports the chosen initialisation result.
class FakeAdClient : public AdClient, public InterstitialAd {
public:
    bool testMode = false;
    bool initOk = true;
    // Counts requests only. present raises no opened or closed event, so a test that needs one
    // invokes it on the client.
    int presents = 0;

    // Reports its result inside the call, so initOk has to be set before the manager starts the
    // client.
    void initialize() override {
        if (initOk)
            initSucceeded.invoke();
        else
            initFailed.invoke("no fill");
    }
    bool isTestMode() const override { return testMode; }
    // Made on the first request and then kept, as a child of the client's own object.
    GameObject* banner() override {
        if (!banner_) banner_ = GameObject::create("FakeBanner", &transform());
        return banner_.get();
    }
    // The client plays both parts, so presents can be read straight from it.
    InterstitialAd* interstitial() override { return this; }
    void present() override { ++presents; }

private:
    Ref<GameObject> banner_;
};

class AdsTest : public ::testing::Test {
protected:
    // Built in one scope so the manager wakes with the settings already applied, as in a scene.
    void make(bool testMode = false, bool initOk = true, bool skip = true) {
        World::BuildScope scope(h.world());
        auto* go = GameObject::create("Ads");
        client = go->addComponent<FakeAdClient>();
        client->testMode = testMode;
        client->initOk = initOk;
        ads = go->addComponent<AdsManager>();
        // Assigned after addComponent, which is early enough only because the scope holds back the
        // wake until make returns.
        ads->SkipTestModeAds = skip;
    }
    testing_support::Harness h;
    FakeAdClient* client = nullptr;
    AdsManager* ads = nullptr;
};

struct GateCase {
    const char* name;
    bool testMode, initOk, skip;
    // From here on the fields are expected results; the ones above are settings.
    bool bannerShown;
    int presents;
};

class AdsGateTest : public AdsTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(AdsGateTest, BannerAndInterstitialFollowInitAndTestMode) {
    const GateCase& c = GetParam();
    make(c.testMode, c.initOk, c.skip);
    // The banner object exists in each case, even when it is to stay hidden.
    ASSERT_TRUE(ads->bannerAd);
    EXPECT_EQ(ads->bannerAd->activeSelf(), c.bannerShown);
    // Compares two truth values, so the error has to appear when the start fails and must not
    // appear otherwise.
    EXPECT_EQ(h.loggedError("Init error:no fill"), !c.initOk);
    ads->PingPopAd();
    EXPECT_EQ(client->presents, c.presents);
    // Logged even when the client is not asked to present: these lines record the request, not an
    // ad on screen.
    EXPECT_TRUE(h.logged("Called ShowInterstitial"));
    EXPECT_TRUE(h.logged("Ping pop ad: ShowAd"));
    // Rewards never depend on the gate.
    EXPECT_TRUE(ads->ShowAd(AdType::RewardedCar));
    // The reward line is written at error level although nothing failed, hence loggedError.
    EXPECT_TRUE(h.loggedError("RewardUser:RewardedCar"));
    ads->HideBanner();
    EXPECT_FALSE(ads->bannerAd->activeSelf());
}

// Only test mode together with the skip setting holds an interstitial back; either one being off
// lets it through.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdsGateTest,
    ::testing::Values(GateCase{"live", false, true, true, true, 1},
                      GateCase{"testModeSkipped", true, true, true, false, 0},
                      GateCase{"testModeShown", true, true, false, true, 1},
                      // A failed start keeps the banner hidden but still passes interstitials on.
                      GateCase{"initFailed", false, false, true, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct RewardCase {
    AdType type;
    const char* extraLine;  // besides "RewardUser:<type>", or null
};

class AdsRewardTest : public AdsTest, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(AdsRewardTest, RewardRequestsSucceedAtOnceAndGrantNothingYet) {
    make();
    // Both amounts start above zero, so a payout would show as a change in Money.
    Prefs::setInt("Money", 100);
    Prefs::setInt("FutureMoney", 40);
    EXPECT_TRUE(ads->ShowAd(GetParam().type));
    EXPECT_EQ(ads->activeAdType, GetParam().type);
    EXPECT_TRUE(h.logged("Called ShowReward"));
    EXPECT_TRUE(h.loggedError(std::string("RewardUser:") + adTypeName(GetParam().type)));
    if (GetParam().extraLine) {
        EXPECT_TRUE(h.logged(GetParam().extraLine));
    }
    EXPECT_EQ(Prefs::getInt("Money"), 100);
    // A reward request does not go through the interstitial.
    EXPECT_EQ(client->presents, 0);
    // Having just been shown does not use the ad up: the type is still reported as ready.
    EXPECT_TRUE(ads->isAdReady(GetParam().type));
}

INSTANTIATE_TEST_SUITE_P(Types, AdsRewardTest,
                         ::testing::Values(RewardCase{AdType::RewardedMoney, "nothing granted"},
                                           RewardCase{AdType::RewardedCar, "RewardedCar == null"},
                                           RewardCase{AdType::RewardedRepair, nullptr}),
                         [](const auto& info) { return std::string(adTypeName(info.param.type)); });

TEST_F(AdsTest, InterstitialRequestKeepsTheLastRewardType) {
    make();
    ads->ShowAd(AdType::RewardedCar);
    EXPECT_TRUE(ads->ShowAd(AdType::Interstitial));
    // activeAdType follows reward requests only; an interstitial leaves it as it was.
    EXPECT_EQ(ads->activeAdType, AdType::RewardedCar);
    EXPECT_EQ(client->presents, 1);
}

// The prize of a rewarded ad is the caller's: granted once, only for the ad it came with.
TEST_F(AdsTest, RewardedMoneyGrantsTheCallersPrizeOnce) {
    make();
    int granted = 0;
    EXPECT_TRUE(ads->ShowAd(AdType::RewardedMoney, [&] { ++granted; }));
    // No frame has run, so the prize is granted inside ShowAd.
    EXPECT_EQ(granted, 1);
    // Has to come before the request without a prize below, which does log this line.
    EXPECT_FALSE(h.logged("nothing granted"));
    ads->ShowAd(AdType::Interstitial);
    ads->ShowAd(AdType::RewardedMoney);
    EXPECT_EQ(granted, 1) << "a later ad without a prize must not grant the earlier one again";
    EXPECT_TRUE(h.logged("nothing granted"));
}

TEST_F(AdsTest, TheCarRestoreActionPingsTheInterstitial) {
    make();
    installRestoreAdHook();  // the hub's wake does this in every driving scene
    World::BuildScope scope(h.world());
    auto* car = h->instantiate(vehicle::makeCarPrefab({}), {0, 0, 0}, Quat(1, 0, 0, 0));
    auto* damage = car->getComponent<vehicle::CarDamage>();
    ASSERT_TRUE(damage);
    damage->Restore();
    EXPECT_EQ(client->presents, 0) << "a restore by online play is no break";
    // Unlike Restore, this call goes through the installed hook, which pings the manager and so
    // reaches the client.
    damage->RestoreCar();
    EXPECT_EQ(client->presents, 1);
    EXPECT_TRUE(h.logged("Ping pop ad: ShowAd"));
}

struct ScaleCase {
    const char* name;
    float before;
    // The scale as it appears in the log, in short form: "0.3", with no trailing zeros.
    const char* logged;
};

class AdsScaleTest : public AdsTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(AdsScaleTest, FullScreenAdFreezesAndSilencesThenRestores) {
    make();
    // Neither 0 nor 1, so a close that reset the volume to silence or to full would be noticed.
    AudioListener::setVolume(0.7f);
    Time::setTimeScale(GetParam().before);
    client->adOpened.invoke();
    EXPECT_TRUE(ads->isInAd);
    EXPECT_EQ(Time::timeScale(), 0.f);
    EXPECT_EQ(AudioListener::volume(), 0.f);
    // The ad's mute is kept as a flag of its own, apart from the volume, so it can be lifted
    // without undoing another mute.
    EXPECT_TRUE(GlobalVolumeManager::AdMuted.get());
    EXPECT_TRUE(h.logged(std::string("AdStarted TimeScaleWas:") + GetParam().logged));
    client->adClosed.invoke();
    EXPECT_FALSE(ads->isInAd);
    EXPECT_FLOAT_EQ(Time::timeScale(), GetParam().before);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.7f);
    EXPECT_TRUE(h.logged(std::string("AdClosed TimeScaleWas:") + GetParam().logged));
}

// The paused case covers a game that was already stopped: closing has to return to 0 and must not
// start it running.
INSTANTIATE_TEST_SUITE_P(Cases, AdsScaleTest,
                         ::testing::Values(ScaleCase{"normal", 1.f, "1"}, ScaleCase{"paused", 0.f, "0"},
                                           ScaleCase{"slowMotion", 0.3f, "0.3"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsTest, RepeatedOpenKeepsTheFirstScaleAndAStrayCloseDoesNothing) {
    make();
    Time::setTimeScale(0.5f);
    // No ad is open, so there is no saved scale to go back to and the current one must stay.
    client->adClosed.invoke();
    EXPECT_EQ(Time::timeScale(), 0.5f);
    EXPECT_FALSE(h.logged("AdClosed"));
    Time::setTimeScale(0.3f);
    client->adOpened.invoke();
    // The scale is already 0 by now. Saving it again would replace 0.3 with 0, and the close would
    // leave the game frozen.
    client->adOpened.invoke();
    EXPECT_EQ(Log::count("AdStarted"), 1u);
    client->adClosed.invoke();
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.3f);
}

TEST_F(AdsTest, PlayerPauseDuringAnAdOutlastsTheAd) {
    make();
    AudioListener::setVolume(0.7f);
    client->adOpened.invoke();
    // Two reasons for silence now overlap. Closing the ad lifts only its own, and the volume of
    // 0.7 returns once the player's is lifted too.
    GlobalVolumeManager::MuteSoundPlayer();
    client->adClosed.invoke();
    EXPECT_EQ(AudioListener::volume(), 0.f);
    GlobalVolumeManager::UnMuteSoundPlayer();
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.7f);
}

// The default client, added by the manager when its object has none.
class HouseAdTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject::create("Ads")->addComponent<AdsManager>();
        // No build scope is open here, so the manager wakes within addComponent; Instance and the
        // house client are ready at once.
        ads = AdsManager::Instance.get();
        house = ads->getComponent<HouseAdClient>();
    }
    // Past the start-up pacing, so the next ping shows an interstitial.
    void waitOutPacing() { h.seconds(house->minSecondsBetween + 0.1); }
    testing_support::Harness h;
    AdsManager* ads = nullptr;
    HouseAdClient* house = nullptr;
};

TEST_F(HouseAdTest, BannerShowsAndSurvivesSceneLoadsWhileACopyDestroysItself) {
    ASSERT_NE(house, nullptr);
    ASSERT_TRUE(ads->bannerAd);
    EXPECT_TRUE(ads->bannerAd->activeInHierarchy());
    EXPECT_FALSE(house->testMode);
    // A second manager has to give way to the first and take its own client with it, which is why
    // both counts below are 1.
    GameObject::create("Ads2")->addComponent<AdsManager>();
    h.addScene(1, "Next", [](World&) {});
    ASSERT_TRUE(h->loadScene("Next"));
    // The load takes effect at the end of a frame, so the counts are taken after it.
    h.frames(2);
    EXPECT_EQ(h->findObjectsOfType<AdsManager>().size(), 1u);
    EXPECT_EQ(h->findObjectsOfType<HouseAdClient>().size(), 1u);
    EXPECT_EQ(AdsManager::Instance.get(), ads);
    ASSERT_TRUE(ads->bannerAd);
    EXPECT_TRUE(ads->bannerAd->activeInHierarchy());
    // The banner needs a canvas above it to be drawn, and that canvas must survive the load as
    // well.
    EXPECT_NE(ads->bannerAd->getComponentInParent<Canvas>(), nullptr);
}

// The banner and the interstitial read in the player's language once the language manager is up, and
// follow a change of language.
TEST_F(HouseAdTest, TextsFollowTheLanguage) {
    // Looks the text up again at each call, so it reads the current wording.
    const auto bannerText = [&] {
        Text* t = house->banner()->getComponentInChildren<Text>(true);
        return t ? t->text : std::string("no text");
    };
    EXPECT_EQ(bannerText(), "house ad: open city") << "English without the translations";
    // Saved before the language manager exists, so it is there to be read when the manager wakes
    // at the end of the scope.
    saved::Language.set("DE");
    {
        World::BuildScope scope(h.world());
        GameObject::create("Languages")->addComponent<TavixTranslation::LanguageManager>();
    }
    h.frames(1);
    EXPECT_EQ(bannerText(), "Eigenwerbung: Open City");
    TavixTranslation::LanguageManager::Instance->ChangeLanguage("FR");
    h.frames(1);
    EXPECT_EQ(bannerText(), "pub maison : Open City");
    // The interstitial has not been opened, yet its button already has to carry the new language.
    Text* close = house->closeButton()->getComponentInChildren<Text>(true);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->text, "Fermer");
}

TEST_F(HouseAdTest, InterstitialClosesItselfInRealTimeWhileTheGameIsFrozen) {
    waitOutPacing();
    // Differs from the normal 1, so the last check can tell a restored scale from a reset one.
    Time::setTimeScale(0.3f);
    ads->PingPopAd();
    EXPECT_TRUE(house->isPending());
    EXPECT_FALSE(house->isShowing()) << "the ad opens on the next frame, not inside the request";
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.3f);
    h.frames(1);
    ASSERT_TRUE(house->isShowing());
    EXPECT_TRUE(house->interstitialPanel()->activeInHierarchy());
    EXPECT_TRUE(ads->isInAd);
    EXPECT_EQ(Time::timeScale(), 0.f);
    // Stops 0.2 s short of the closing time; the next 0.4 s passes it by 0.2 s. The scale is 0 all
    // along, so the timer has to count real time.
    h.seconds(house->closeAfterSeconds - 0.2);
    EXPECT_TRUE(house->isShowing());
    h.seconds(0.4);
    EXPECT_FALSE(house->isShowing());
    EXPECT_FALSE(house->interstitialPanel()->activeSelf());
    EXPECT_FALSE(ads->isInAd);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.3f);
}

TEST_F(HouseAdTest, CloseButtonEndsTheAdOnce) {
    waitOutPacing();
    ads->PingPopAd();
    h.frames(1);
    ASSERT_TRUE(ads->isInAd);
    house->closeButton()->click();
    // Checked without a frame in between: the click closes the ad at once.
    EXPECT_FALSE(ads->isInAd);
    EXPECT_EQ(Time::timeScale(), 1.f);
    // The self-close timer of the closed ad must not raise a second close.
    h.seconds(house->closeAfterSeconds + 1);
    EXPECT_EQ(Log::count("AdClosed TimeScaleWas:"), 1u);
}

TEST_F(HouseAdTest, PacingAllowsOneInterstitialPerMinuteOfRealTime) {
    // Pacing already applies at start-up, so even the first request is refused.
    ads->PingPopAd();
    EXPECT_FALSE(house->isShowing());
    EXPECT_TRUE(h.logged("House ad: paced"));
    waitOutPacing();
    ads->PingPopAd();
    ads->PingPopAd();  // a second request before the open is the same ad
    h.frames(1);
    ASSERT_TRUE(house->isShowing());
    house->close();
    // Real time counts even when the game is stopped.
    Time::setTimeScale(0.f);
    // Not enough by itself. The second stretch brings the total to minSecondsBetween + 0.1, just
    // past the limit.
    h.seconds(30);
    ads->PingPopAd();
    EXPECT_FALSE(house->isShowing());
    h.seconds(house->minSecondsBetween - 30 + 0.1);
    ads->PingPopAd();
    h.frames(1);
    EXPECT_TRUE(house->isShowing());
    // Five requests give two ads: two were refused by pacing and one was merged into an ad already
    // pending.
    EXPECT_EQ(Log::count("AdStarted TimeScaleWas:"), 2u);
}

TEST_F(HouseAdTest, SkippedTestModeShowsNoHouseAds) {
    // Done first so that pacing cannot be the reason why no ad appears.
    waitOutPacing();
    // Set after start-up, so the mode has to be checked at each request. The fixture does not
    // touch SkipTestModeAds and relies on its default.
    house->testMode = true;
    ads->ShowBanner();
    // The banner was visible after start-up, so this call has to hide it, not merely decline to
    // show it.
    EXPECT_FALSE(ads->bannerAd->activeSelf());
    ads->PingPopAd();
    h.frames(1);
    EXPECT_FALSE(house->isShowing());
    EXPECT_FALSE(ads->isInAd);
}

}  // namespace
