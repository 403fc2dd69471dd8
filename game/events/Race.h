#pragma once
#include <cstdint>

#include "engine/core/Component.h"

// One race of the city's race list: its difficulty and race size setting.
class Race : public engine::Component {
public:
    int32_t difficulty = 0;
    int32_t enemiesCount = 0;
};
