#pragma once
#include "engine/core/Component.h"

// Restores the saved graphics quality when its scene starts, with the expensive changes (the shadow
// map is rebuilt to the level's size, also when only a cheap switch is pending), then removes itself.
class StartQualitySetter : public engine::Component {
public:
    void start() override;
};
