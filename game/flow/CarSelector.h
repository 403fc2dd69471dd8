#pragma once
#include <array>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

// The menu's car picker: five cars, some free, one unlockable.
class CarSelector : public engine::Component {
public:
    static engine::InstanceSlot<CarSelector> Instance;

    int selectedCar = 0;
    std::array<bool, 5> isFree{};
    std::array<engine::Ref<engine::GameObject>, 5> check;

    void ChoseCar(int i);
    void UnlockCar();

    void awake() override;
    void start() override;

private:
    void showOnlyCheck(int i);
};
