#pragma once
#include "game/online/InterpolatorBase.h"

// Moves the model's transform along the segment: position blended linearly, rotation by normalised
// linear blend. For models without a rigid body (or scenes that do not want remote cars to collide).
class InterpolatorTransfrom : public InterpolatorBase {
public:
    void InterpolatePosition() override;

private:
    void pose();
};
