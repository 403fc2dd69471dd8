/*
 * Asks the player for a star rating in a panel that is built once, on first use, and hidden
 * between flows. A launch keeps the caller's callback, clears the stars and shows the panel; the
 * star buttons lead to ChooseStars, and Send or NotNow closes the flow through finish. showing_
 * marks a running flow: Send and NotNow do nothing outside one, and a second launch during one is
 * turned down. Callbacks run from a routine on the next frame, not inside the call that caused
 * them.
 */
#include "game/flow/ReviewPrompt.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/localization/TextLanguage.h"
#include "game/services/GameAnalytics.h"
#include "game/services/RateGameManager.h"

using engine::GameObject;
using engine::Vec2;

namespace {
constexpr int kPromptSortOrder = 50;  // above the hub, below the ads
const engine::Color kStarOff{0.55f, 0.57f, 0.62f, 1.f};
const engine::Color kStarOn{1.f, 0.8f, 0.15f, 1.f};

engine::Text* addText(GameObject* parent, const std::string& name, const std::string& key, Vec2 anchor,
                      Vec2 size, Vec2 offset, float fontSize) {
    auto* go = GameObject::create(name, &parent->transform());
    go->addComponent<engine::UiRect>()->place(anchor, size, offset);
    auto* t = go->addComponent<engine::Text>();
    t->fontSize = fontSize;
    t->bestFit = true;
    t->minSize = 12;
    t->maxSize = fontSize;
    // An empty key means the caller sets the text itself, as the stars do, so no translation
    // component is added that could overwrite it.
    if (!key.empty()) {
        auto* tl = go->addComponent<TavixTranslation::TextLanguage>();
        tl->key = key;
        if (tl->hasAwoken()) tl->awake();  // woke when added, before the key was set
    }
    return t;
}

// The button sits on the same object as its text, which is why the stars can fetch their label
// with getComponent.
engine::Button* addButton(GameObject* parent, const std::string& name, const std::string& key, Vec2 anchor,
                          Vec2 size, Vec2 offset, float fontSize) {
    auto* t = addText(parent, name, key, anchor, size, offset, fontSize);
    return t->gameObject().addComponent<engine::Button>();
}
}  // namespace

// Safe to repeat: canvas_ is set early and later calls return at once, so each accessor can call
// this first.
void ReviewPrompt::build() {
    if (canvas_) return;
    auto* canvasGo = GameObject::create("ReviewCanvas", &transform());
    canvasGo->addComponent<engine::UiRect>();
    canvasGo->addComponent<engine::Canvas>()->sortOrder = kPromptSortOrder;
    canvas_ = canvasGo;

    // Left side, below the hub's side button and above the lower corner that the touch pedals take.
    auto* panel = GameObject::create("ReviewPanel", &canvasGo->transform());
    panel->addComponent<engine::UiRect>()->place({0.f, 0.5f}, {360, 200}, {200, 60});
    auto* back = panel->addComponent<engine::Image>();
    back->color = {0.06f, 0.08f, 0.12f, 0.88f};
    back->raycastTarget = true;
    addText(panel, "Message", "services.review.message", {0.5f, 0.f}, {330, 34}, {0, 28}, 22);
    addText(panel, "Hint", "services.review.hint", {0.5f, 0.f}, {330, 26}, {0, 60}, 16)->color = {0.8f, 0.84f,
                                                                                                  0.9f, 1.f};
    for (int i = 0; i < kStars; ++i) {
        // Centres the row on the middle star with a step of 56: i = 0 gives -112, i = 2 gives 0
        // and i = 4 gives 112.
        const float x = (static_cast<float>(i) - 2.f) * 56.f;
        auto* star =
            addButton(panel, "Star" + std::to_string(i + 1), "", {0.5f, 0.f}, {48, 48}, {x, 104}, 34);
        auto* label = star->getComponent<engine::Text>();
        label->text = "\u2605";
        label->color = kStarOff;
        star->color = {0.f, 0.f, 0.f, 0.f};
        // The listener holds a Ref and tests it, so a click that arrives after the prompt is gone
        // does nothing. The index is captured by value because the loop variable changes.
        star->onClick.addListener([self = engine::Ref<ReviewPrompt>(this), i] {
            if (self) self->ChooseStars(i + 1);
        });
        starButtons_[static_cast<size_t>(i)] = star;
    }
    send_ = addButton(panel, "Send", "services.review.send", {0.5f, 1.f}, {150, 40}, {-80, -28}, 20);
    // Stays disabled until ChooseStars gets a rating above zero.
    send_->interactable = false;
    send_->onClick.addListener([self = engine::Ref<ReviewPrompt>(this)] {
        if (self) self->Send();
    });
    notNow_ = addButton(panel, "NotNow", "services.review.later", {0.5f, 1.f}, {150, 40}, {80, -28}, 20);
    notNow_->onClick.addListener([self = engine::Ref<ReviewPrompt>(this)] {
        if (self) self->NotNow();
    });
    panel->setActive(false);
    panel_ = panel;
}

// The function is taken by value so that the coroutine owns it across the wait; a reference could
// dangle by the next frame.
engine::Routine ReviewPrompt::later(std::function<void()> what) {
    co_await engine::NextFrame{};
    what();
}

void ReviewPrompt::requestReviewInfo(InfoDone done) {
    // The counter is raised before use, so the first id is "in-game-1" and each request gets its
    // own.
    ReviewInfo info{"in-game-" + std::to_string(++issued_)};
    startRoutine(later([done = std::move(done), info] {
        if (done) done(info, ReviewError::NoError);
    }));
}

// Either shows the panel and leaves the answer to finish, or reports one error a frame later. A
// refused second launch does not touch done_, so the flow already on screen still answers its own
// caller.
void ReviewPrompt::launchReviewFlow(const std::optional<ReviewInfo>& info, FlowDone done) {
    // Moves the callback out of the parameter, so it may run only once per launch; each use below
    // returns straight away.
    auto fail = [this, &done](ReviewError e) {
        startRoutine(later([done = std::move(done), e] {
            if (done) done(e);
        }));
    };
    if (!info) return fail(ReviewError::InvalidRequest);
    if (showing_) return fail(ReviewError::AlreadyShowing);
    build();
    if (!panel_) return fail(ReviewError::PromptUnavailable);
    done_ = std::move(done);
    showing_ = true;
    // Clears the rating of the previous flow before the panel appears, which also disables the
    // send button again.
    ChooseStars(0);
    panel_->setActive(true);
}

void ReviewPrompt::ChooseStars(int stars) {
    // Clamps to 0..kStars: -1 becomes 0 and 7 becomes 5. A rating of 3 then lights the buttons
    // with index 0, 1 and 2.
    stars_ = stars < 0 ? 0 : (stars > kStars ? kStars : stars);
    for (int i = 0; i < kStars; ++i)
        if (auto& b = starButtons_[static_cast<size_t>(i)])
            b->getComponent<engine::Text>()->color = i < stars_ ? kStarOn : kStarOff;
    if (send_) send_->interactable = stars_ > 0;
}

void ReviewPrompt::Send() {
    // Checked here as well as through the disabled button, because Send is public and can be
    // called directly.
    if (!showing_ || stars_ == 0) return;
    engine::Log::message("Review: " + std::to_string(stars_) + " stars");
    // Without analytics only the event is skipped; the game is still marked as rated and the flow
    // still ends.
    if (auto* analytics = Analytics::analytics()) analytics->LogEvent("Review", {{"stars", int64_t{stars_}}});
    RateGameManager::OnRateCompleted(true);
    finish();
}

void ReviewPrompt::NotNow() {
    if (!showing_) return;
    RateGameManager::OnRateCompleted(false);
    finish();
}

void ReviewPrompt::finish() {
    // Cleared before the callback is scheduled, so by the time the caller hears back it can launch
    // a new flow.
    showing_ = false;
    if (panel_) panel_->setActive(false);
    auto done = std::move(done_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly to keep an
    // old callback from surviving into the next flow.
    done_ = nullptr;
    if (done) startRoutine(later([done = std::move(done)] { done(ReviewError::NoError); }));
}

GameObject* ReviewPrompt::panel() {
    build();
    return panel_.get();
}

// Star numbers start at 1 and the array at 0, so star 5 is entry 4; numbers outside 1..kStars give
// null.
engine::Button* ReviewPrompt::starButton(int star) {
    build();
    if (star < 1 || star > kStars) return nullptr;
    return starButtons_[static_cast<size_t>(star - 1)].get();
}

engine::Button* ReviewPrompt::sendButton() {
    build();
    return send_.get();
}

engine::Button* ReviewPrompt::notNowButton() {
    build();
    return notNow_.get();
}

void ReviewPrompt::onDestroy() {
    // The canvas is null if the prompt was never built, and it may already be going down with its
    // parent; both cases are skipped.
    if (canvas_ && !canvas_->isDestroying()) engine::Object::destroy(canvas_.get());
}
