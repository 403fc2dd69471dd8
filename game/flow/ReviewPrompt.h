#pragma once
#include <array>

#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "game/services/ReviewClient.h"

namespace engine {
class Button;
class GameObject;
class Text;
}  // namespace engine

// The in-game review client: a small panel on the left, under the hub's side buttons and clear of the
// speed read-out, with a message, five stars and "Send" / "Not now". The game goes on behind it. A sent
// rating goes to analytics as the "Review" event with its stars and marks the game rated
// (RateGameManager); either button ends the flow successfully.
class ReviewPrompt : public ReviewClient {
public:
    static constexpr int kStars = 5;

    void requestReviewInfo(InfoDone done) override;
    void launchReviewFlow(const std::optional<ReviewInfo>& info, FlowDone done) override;

    // Stars 1..kStars; 0 before the player picks.
    void ChooseStars(int stars);
    void Send();
    void NotNow();

    bool isShowing() const { return showing_; }
    int stars() const { return stars_; }
    engine::GameObject* panel();
    engine::Button* starButton(int star);  // 1..kStars
    engine::Button* sendButton();
    engine::Button* notNowButton();

    void onDestroy() override;

private:
    void build();
    void finish();
    engine::Routine later(std::function<void()> what);

    engine::Ref<engine::GameObject> canvas_;
    engine::Ref<engine::GameObject> panel_;
    std::array<engine::Ref<engine::Button>, kStars> starButtons_;
    engine::Ref<engine::Button> send_;
    engine::Ref<engine::Button> notNow_;
    FlowDone done_;
    bool showing_ = false;
    int stars_ = 0;
    int issued_ = 0;
};
