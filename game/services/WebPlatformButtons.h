#pragma once
#include <cstdint>
#include <optional>

#include "engine/core/Component.h"

namespace engine {
class GameObject;
}

// Buttons for features only a web-browser build has (favourite, invite friends, share, desktop shortcut,
// web store). Everywhere else they remove their own object as soon as they wake, so they never show.
class WebOnlyButton : public engine::Component {
public:
    void awake() override;
};
class FavGameBtn : public WebOnlyButton {};
class InviteFriendsBtn : public WebOnlyButton {};
class ShareGameBtn : public WebOnlyButton {};
class ShortCutBtn : public WebOnlyButton {};
class WebStoreCheck : public WebOnlyButton {};

// The browser check of the web build; nothing to check elsewhere.
class WebGLBrowserCheck : public engine::Component {};

// The web portal's leaderboard. Other builds have none: a new high score is accepted and only the best of
// the run is kept, for nothing to read it but the run itself.
class LeaderboardController : public engine::Component {
public:
    void SetNewHS(int32_t score);
    std::optional<int32_t> best() const { return best_; }

private:
    std::optional<int32_t> best_;
};

// Show and hide shorthands for scene objects; a null object is left alone.
struct ContainerGameObjectExtenstion {
    static void Show(engine::GameObject* object);
    static void Hide(engine::GameObject* object);
};
