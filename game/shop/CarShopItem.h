#pragma once
#include <cstdint>

#include "engine/core/Component.h"

// One car of the shop: its price and whether the player owns or drives it. Ownership comes from the
// "BoughtCar/" keys each time the shop opens.
class CarShopItem : public engine::Component {
public:
    int id = 0;
    int32_t price = 0;
    bool isBought = false;
    bool isChosen = false;
};
