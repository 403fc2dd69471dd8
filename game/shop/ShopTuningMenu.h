#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

// The small menu of the shop-and-tuning scene: opens the shop panel or the tuning panel as "ShopTuning"
// asks, and leads back to the city.
class ShopTuningMenu : public engine::Component {
public:
    engine::Ref<engine::GameObject> shopCont, tuningCont;

    void BackToMap();

    void start() override;
};
