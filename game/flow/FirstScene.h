#pragma once
#include "engine/core/Component.h"

// The launcher of the launch scene: the first launch goes to the first-run scene, every later one to
// the city.
class FirstScene : public engine::Component {
public:
    void start() override;
};
