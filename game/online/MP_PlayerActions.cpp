/*
 * Applies received online actions to the PlayerGameObject that awake finds, one at a time and in
 * list order. The ActionID decides how the ActionData text is read: one number for an emote, two
 * for health, words for a profile, nothing for a repair. A bad number or an unknown ID ends only
 * that action, so the rest of the list still runs.
 */
#include "game/online/MP_PlayerActions.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/HealthBar.h"
#include "game/online/OnlineTexts.h"
#include "game/online/PlayerGameObject.h"
#include "vehicle/CarDamage.h"

void MP_PlayerActions::awake() {
    // This component may sit on the player's own object or below it, so the parents are searched
    // only when the object itself has none.
    playerGameObject = getComponent<PlayerGameObject>();
    if (!playerGameObject) playerGameObject = getComponentInParent<PlayerGameObject>();
}

std::string MP_PlayerActions::nickname() const {
    // Falls back to the object's name, so log lines can still name something when there is no
    // player object or no MPPlayer on it.
    const MPPlayer* mp = playerGameObject ? playerGameObject->getComponent<MPPlayer>() : nullptr;
    return mp ? mp->Nickname : gameObject().name();
}

void MP_PlayerActions::PerformActions(const std::vector<OnlineAction>& actions) {
    for (const OnlineAction& a : actions) PerformAction(a);
}

void MP_PlayerActions::PerformAction(const OnlineAction& action) {
    if (!playerGameObject) {
        engine::Log::message("Skipped action cuz no playerGameObject");
        return;
    }
    PlayerGameObject& p = *playerGameObject;
    switch (action.ActionID) {
        case CoolMultiplayerManager::EMOTE_AID: {
            const auto id = online::parseInt(action.ActionData, 0, 32767);
            if (!id) {
                engine::Log::error("Skipped emote action with data \"" + action.ActionData.substr(0, 20) +
                                   "\"");
                return;
            }
            engine::Log::message("Emote " + std::to_string(*id) + " of " + nickname());
            p.Emote(*id);
            return;
        }
        case CoolMultiplayerManager::HEALTCHANGE_AID: {
            // Without a space both numbers stay empty and the action is refused; "50 100" gives
            // health 50 and maximum 100.
            const size_t space = action.ActionData.find(' ');
            const std::string_view data(action.ActionData);
            const auto health = space == std::string::npos
                                    ? std::nullopt
                                    : online::parseInt(data.substr(0, space), -32768, 32767);
            const auto max = space == std::string::npos ? std::nullopt
                                                        : online::parseInt(data.substr(space + 1), 1, 32767);
            if (!health || !max) {
                engine::Log::error("Skipped health action with data \"" + action.ActionData.substr(0, 20) +
                                   "\"");
                return;
            }
            // A car that has just been wrecked reports zero or less; the bar shows it empty.
            int32_t shown = *health;
            if (shown <= 0) {
                engine::Log::message("Health " + std::to_string(shown) + " of a remote player shown as 0");
                shown = 0;
            }
            // Caps health at ten times the maximum: "5000 100" is stored as 1000, while "-5 100"
            // was already raised to 0. The product is at most 327670, so it cannot overflow.
            p.Health = std::min(shown, static_cast<int32_t>(*max) * 10);
            p.StartHealth = *max;
            p.DisplayHealt(p.Health, p.StartHealth);
            engine::Log::message("Health " + std::to_string(p.Health) + "/" + std::to_string(p.StartHealth) +
                                 " of " + nickname());
            return;
        }
        case CoolMultiplayerManager::RESTORE_AID:
            engine::Log::message("Car of " + nickname() + " repaired");
            if (p.mp_model)
                if (auto* damage = p.mp_model->getComponent<vehicle::CarDamage>()) damage->Restore();
            return;
        case CoolMultiplayerManager::PROFILECHANGE_AID:
            if (auto* mp = p.getComponent<MPPlayer>()) {
                // Edits a copy because the action is const; "Bob 3 1" becomes "Bob|3|1".
                std::string profile = action.ActionData;
                for (char& c : profile)
                    if (c == ' ') c = '|';
                mp->UpdateProfile(profile);
            }
            return;
        default:
            engine::Log::message("Skipped unknown action " + std::to_string(action.ActionID));
            return;
    }
}
