/*
 * Keeps the speed and money texts in step with the player's car and the saved balance. update()
 * compares each value with the last one shown and rewrites a text only on a change.
 */
#include "game/flow/DrivingHud.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "game/flow/OnFoot.h"
#include "game/flow/SavedData.h"
#include "game/localization/Tr.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"

// Rounds to the nearest whole number after dropping the sign, so -12.6 shows 13. Infinite or NaN
// input shows 0, and 9999 is the ceiling.
std::string DrivingHud::speedLabel(float kmh) {
    const float v = std::isfinite(kmh) ? std::min(std::abs(kmh), 9999.f) : 0.f;
    return TavixTranslation::trf("hub.speed", {std::to_string(static_cast<int>(std::lround(v)))});
}

std::string DrivingHud::moneyLabel(int64_t money) {
    return TavixTranslation::money(money);
}

void DrivingHud::update() {
    // A language picked in the settings rewrites both read-outs at once.
    const std::string language = saved::Language.get();
    if (language != lastLanguage_) {
        lastLanguage_ = language;
        // Values that the read-outs cannot match, as the speed is never below 0, so both are
        // rewritten below.
        lastSpeed_ = -1;
        lastMoney_ = INT64_MIN;
    }
    // Walking, the parked car's speed means nothing: the read-out goes until the player is back in.
    const bool walking = OnFoot::Instance && OnFoot::Instance->isOnFoot();
    // Equal flags mean the wrong state: shown while walking, or hidden while driving.
    if (speedText && speedText->gameObject().activeSelf() == walking)
        speedText->gameObject().setActive(!walking);
    vehicle::CarController* car =
        vehicle::GameController::Instance ? vehicle::GameController::Instance->playerCar.get() : nullptr;
    const int speed = car ? static_cast<int>(std::lround(std::min(std::abs(car->speedKmh()), 9999.f))) : 0;
    if (speedText && speed != lastSpeed_) {
        lastSpeed_ = speed;
        speedText->text = speedLabel(static_cast<float>(speed));
    }
    const int64_t money = saved::Money.get();
    if (moneyText && money != lastMoney_) {
        lastMoney_ = money;
        moneyText->text = moneyLabel(money);
    }
}
