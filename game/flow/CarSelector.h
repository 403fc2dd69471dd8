#pragma once
#include <array>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Text;
}

// The menu's car picker: five cars by car index, some free, the fifth unlockable. The check mark and the
// button labels follow the selection and the lock; picking a car swaps the player's car in the lot.
class CarSelector : public engine::Component {
public:
    static engine::InstanceSlot<CarSelector> Instance;

    int selectedCar = 0;
    std::array<bool, 5> isFree{};
    std::array<engine::Ref<engine::GameObject>, 5> check;
    // Optional: each car's button label and name, and a line that says why a car cannot be picked.
    std::array<engine::Ref<engine::Text>, 5> carLabels;
    std::array<std::string, 5> carNames;
    engine::Ref<engine::Text> messageText;

    void ChoseCar(int i);
    void UnlockCar();

    void awake() override;
    void start() override;

private:
    void showOnlyCheck(int i);
    void refreshLabels();
    void say(const std::string& message);
    void showPickedCar();
};
