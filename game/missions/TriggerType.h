#pragma once
#include <cstdint>
#include <vector>

#include "engine/base/Math.h"
#include "engine/components/Collider.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace vehicle {
class CarController;
}

enum class ActionType : int32_t {
    Racing = 0,
    Drift = 1,
    Destruction = 2,
    Shop = 3,
    Tuning = 4,
    Cutscene = 5,
    Torque = 6,
    Guide = 7,
};

// A zone of the city that acts when the player's car drives in: it opens an offer of the hub (race,
// drift, destruction, shop, tuning), shows the fade, kicks the car into the air or shows a guide hint.
// Driving out closes the offer it opened. After an accepted entry the zone ignores entries for `delay`
// seconds of game time, so a car that lingers on the edge does not reopen the offer at once.
class TriggerType : public engine::Component {
public:
    ActionType type = ActionType::Racing;
    int32_t raceSceneID = 0;  // race number, drift or destruction scene number, or guide window index
    engine::Vec3 torque{0};   // not used
    int32_t force = 0;        // spin of the Torque kick
    int32_t delay = 3;        // seconds
    bool isDelayed = false;
    bool isCutscene = false;  // any collider triggers the zone, not only the player's car

    void onTriggerEnter(engine::Collider& other) override;
    void onTriggerExit(engine::Collider& other) override;

private:
    engine::Routine delayRoutine();
    static vehicle::CarController* playerCarOf(engine::Collider& c);
    void enterAction(engine::Collider& other);
    void exitAction();
    void kick(engine::Collider& other);

    // The player car's colliders now inside: a car has several, and only the last one out closes. Held
    // by reference, so a car destroyed inside (no exits) does not keep the zone counting it.
    std::vector<engine::Ref<engine::Collider>> carCollidersIn_;
    bool panelOpen_ = false;  // this zone opened the offer that an exit closes
};
