#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/Widgets.h"

// The driver's read-outs of a driving scene: the player's car's speed and the money balance.
class DrivingHud : public engine::Component {
public:
    engine::Ref<engine::Text> speedText;
    engine::Ref<engine::Text> moneyText;

    // "0 km/h" .. "120 km/h": whole numbers, reversing shown as positive.
    static std::string speedLabel(float kmh);
    // The balance in the language's money format ("$1,250", "-$40" in English).
    static std::string moneyLabel(int64_t money);

    void update() override;

private:
    int lastSpeed_ = -1;
    int64_t lastMoney_ = INT64_MIN;
    std::string lastLanguage_;
};
