#pragma once
#include <array>
#include <string>
#include <string_view>

#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/Statics.h"
#include "game/services/AdClient.h"

namespace engine {
class Button;
class GameObject;
class Text;
}  // namespace engine

// The local ad client: advertises the game itself. Its canvas is a child of the client's object, so it
// survives scene loads together with the ads manager. The banner is a small panel in the bottom-right
// corner, or at the bottom centre under the speed panel once the on-screen pedals take that corner; the
// interstitial is a full-screen panel that closes on its button or after `closeAfterSeconds` of real time
// (the game is paused meanwhile), at most once per `minSecondsBetween` real seconds, counted from
// initialisation for the first one. Like a real ad client, an accepted request opens the ad on the next
// frame, never inside the request: the caller finishes its own effects (pausing, panels) first, so the time
// scale the manager saves and restores around the ad is the one the caller left.
class HouseAdClient : public AdClient, public InterstitialAd {
public:
    float minSecondsBetween = 60.f;
    float closeAfterSeconds = 5.f;
    bool testMode = false;

    void initialize() override;
    bool isTestMode() const override { return testMode; }
    engine::GameObject* banner() override;
    InterstitialAd* interstitial() override { return this; }

    void present() override;
    // Closes an open interstitial; nothing otherwise.
    void close();
    bool isShowing() const { return showing_; }
    // Accepted and opening on the next frame.
    bool isPending() const { return pending_; }
    engine::GameObject* interstitialPanel();
    engine::Button* closeButton();

    void update() override;
    void onDestroy() override;

    // Where the ad's texts come from: the game's translation lookup by record key, installed by the
    // language manager (this layer sits below the translations). Unset, the English texts show.
    using TextSource = std::string (*)(std::string_view key);
    static engine::Static<TextSource> textSource;

private:
    void build();
    void placeBanner();
    void refreshTexts();
    engine::Routine openNextFrame();
    engine::Routine closeLater();

    engine::Ref<engine::GameObject> canvas_;
    engine::Ref<engine::GameObject> banner_;
    engine::Ref<engine::GameObject> panel_;
    engine::Ref<engine::Button> closeButton_;
    std::array<engine::Ref<engine::Text>, 3> texts_;  // banner, interstitial title, close button
    engine::RoutineHandle closeRoutine_;
    engine::RoutineHandle openRoutine_;
    bool pending_ = false;
    bool showing_ = false;
    bool bannerForTouch_ = false;
    double lastShownAt_ = 0;
};
