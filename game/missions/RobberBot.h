#pragma once
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace vehicle {
class PursuitDriver;
}

// A getaway car of the robbers' side: parked until the player's car comes near, then it drives off
// along the roads to the hideout farthest from the player among a few, and parks there again.
class RobberBot : public engine::Component {
public:
    std::vector<engine::Vec3> hideouts;  // where it may flee to
    float alarmDistance = 45.f;          // the player this close sets it off

    bool fleeing() const { return fleeing_; }

    void start() override;

private:
    engine::Routine watch();
    void flee(engine::Vec3 from);

    engine::Ref<vehicle::PursuitDriver> driver_;
    bool fleeing_ = false;
};
