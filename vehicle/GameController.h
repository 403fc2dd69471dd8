#pragma once
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Statics.h"

namespace vehicle {

class CarController;

// The scene's car registry: every car controller of the scene and the first player's car. Selecting the
// player's car runs the selection hooks, where game systems (drift and destruction scoring) attach.
class GameController : public engine::Component {
public:
    static engine::InstanceSlot<GameController> Instance;
    using SelectionHook = std::function<void(CarController&)>;
    // Hooks that run whenever a player car is selected; registered by the game at start-up.
    static engine::Static<std::vector<SelectionHook>> onPlayerCarSelected;

    std::vector<engine::Ref<CarController>> cars;
    engine::Ref<CarController> playerCar;

    // The scene's controller, created on first use when the scene has none.
    static GameController& get();

    void registerCar(CarController* car);
    void unregisterCar(CarController* car);
    // Adds the car if needed and makes it the first player's car.
    void selectPlayerCar(CarController* car);
    int indexOf(const CarController* car) const;

    void awake() override;
    void onDestroy() override;
};

}  // namespace vehicle
