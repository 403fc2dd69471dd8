#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "vehicle/CarDamage.h"

// Links the damage controller of the car it sits on to the chaos score: every blow the car takes is
// worth raw points that grow with the force of the blow. Added to the player's car by `ChaosManager`.
class CarDemolitionScore : public engine::Component {
public:
    void InitializeDamageSys();
    void RemoveDamageSys();
    void OnTakeDagame(const vehicle::CarDamage::Hit& dd);

    // The force of a blow as the score reads it: the contact impulse, or for a blow without one (an
    // explosion, a script) the impulse that would have cost the same health.
    static float damageForce(const vehicle::CarDamage& damage, const vehicle::CarDamage::Hit& dd);

    void start() override;

private:
    engine::Ref<vehicle::CarDamage> damage_;
    // The event has no way to drop one listener: the listener checks this (and that this component
    // still lives) and goes inert once unsubscribed.
    bool subscribed_ = false;
};
