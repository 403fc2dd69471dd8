#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

// Shows one decorative car of `car`, chosen at random.
class RandomCar : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> car;
    void start() override;
};
