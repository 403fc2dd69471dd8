#include "game/services/HouseAdClient.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/settings/EscapePanel.h"

using engine::GameObject;
using engine::Vec2;

namespace {
constexpr int kAdSortOrder = 100;  // above every scene canvas

// The record `key` in the player's language, or the English text without a translation lookup.
std::string textOf(std::string_view key, const char* english) {
    const HouseAdClient::TextSource source = HouseAdClient::textSource;
    return source ? source(key) : std::string(english);
}

engine::Text* addText(GameObject* parent, const std::string& text, float size) {
    auto* go = GameObject::create("Text", &parent->transform());
    go->addComponent<engine::UiRect>();
    auto* t = go->addComponent<engine::Text>();
    t->text = text;
    t->fontSize = size;
    return t;
}
}  // namespace

engine::Static<HouseAdClient::TextSource> HouseAdClient::textSource{nullptr};

void HouseAdClient::build() {
    if (canvas_) return;
    auto* canvasGo = GameObject::create("HouseAdCanvas", &transform());
    canvasGo->addComponent<engine::UiRect>();
    canvasGo->addComponent<engine::Canvas>()->sortOrder = kAdSortOrder;
    canvas_ = canvasGo;

    auto* banner = GameObject::create("HouseBanner", &canvasGo->transform());
    banner->addComponent<engine::UiRect>();
    banner->addComponent<engine::Image>()->color = {0.1f, 0.1f, 0.14f, 0.9f};
    texts_[0] = addText(banner, "", 18);
    banner->setActive(false);
    banner_ = banner;
    placeBanner();

    auto* panel = GameObject::create("HouseInterstitial", &canvasGo->transform());
    panel->addComponent<engine::UiRect>();
    auto* cover = panel->addComponent<engine::Image>();
    cover->color = {0.02f, 0.02f, 0.05f, 0.96f};
    cover->raycastTarget = true;  // the game below takes no clicks while the ad is open
    texts_[1] = addText(panel, "", 48);
    auto* closeGo = GameObject::create("Close", &panel->transform());
    closeGo->addComponent<engine::UiRect>()->place({1.f, 0.f}, {120, 54}, {-80, 45});
    auto* button = closeGo->addComponent<engine::Button>();
    texts_[2] = addText(closeGo, "", 22);
    button->onClick.addListener([self = engine::Ref<HouseAdClient>(this)] {
        if (self) self->close();
    });
    closeButton_ = button;
    EscapePanel::on(panel, button);  // Escape closes the ad, never a panel under it
    panel->setActive(false);
    panel_ = panel;
    refreshTexts();
}

void HouseAdClient::refreshTexts() {
    static constexpr const char* kKeys[] = {"flow.ad.banner", "flow.ad.title", "flow.ad.close"};
    static constexpr const char* kEnglish[] = {"house ad: open city", "house ad", "Close"};
    for (size_t i = 0; i < texts_.size(); ++i)
        if (texts_[i]) texts_[i]->text = textOf(kKeys[i], kEnglish[i]);
}

void HouseAdClient::placeBanner() {
    auto* rect = banner_ ? banner_->getComponent<engine::UiRect>() : nullptr;
    if (!rect) return;
    bannerForTouch_ = engine::Input::TouchScreen.get();
    if (bannerForTouch_)
        rect->place({0.5f, 1.f}, {320, 50}, {0, -35});
    else
        rect->place({1.f, 1.f}, {320, 50}, {-170, -35});
}

void HouseAdClient::update() {
    // The first finger shows the pedals in the bottom corners: the banner moves out of their way.
    if (bannerForTouch_ != engine::Input::TouchScreen.get()) placeBanner();
    // The texts follow a language picked while the ad client lives (it outlives every scene).
    if ((banner_ && banner_->activeSelf()) || showing_) refreshTexts();
}

void HouseAdClient::initialize() {
    build();
    // Pacing counts from the start too: no interstitial in the first minute of play.
    lastShownAt_ = engine::Time::unscaledTime();
    initSucceeded.invoke();
}

GameObject* HouseAdClient::banner() {
    build();
    return banner_.get();
}

GameObject* HouseAdClient::interstitialPanel() {
    build();
    return panel_.get();
}

engine::Button* HouseAdClient::closeButton() {
    build();
    return closeButton_.get();
}

void HouseAdClient::present() {
    if (showing_ || pending_) return;
    build();
    if (!panel_) {
        engine::Log::error("House ad: the interstitial panel is gone");
        return;
    }
    const double now = engine::Time::unscaledTime();
    if (now - lastShownAt_ < minSecondsBetween) {
        engine::Log::message("House ad: paced, skipped");
        return;
    }
    lastShownAt_ = now;
    pending_ = true;
    openRoutine_ = startRoutine(openNextFrame());
}

engine::Routine HouseAdClient::openNextFrame() {
    // Real-time frame wait: a request made while the game is frozen must still open.
    co_await engine::NextFrame{};
    openRoutine_ = {};
    pending_ = false;
    if (!panel_) {
        engine::Log::error("House ad: the interstitial panel is gone");
        co_return;
    }
    showing_ = true;
    panel_->setActive(true);
    closeRoutine_ = startRoutine(closeLater());
    adOpened.invoke();
}

engine::Routine HouseAdClient::closeLater() {
    co_await engine::WaitRealSeconds{closeAfterSeconds};
    closeRoutine_ = {};  // this routine is ending on its own; nothing to stop
    close();
}

void HouseAdClient::close() {
    if (!showing_) return;
    showing_ = false;
    closeRoutine_.stop();
    if (panel_) panel_->setActive(false);
    adClosed.invoke();
}

void HouseAdClient::onDestroy() {
    // Removing only the client must not leave its canvas behind on the object.
    if (canvas_ && !canvas_->isDestroying()) engine::Object::destroy(canvas_.get());
}
