#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

// Thins a scene's scenery at start. With a count of 0 it switches every listed object off (up to the
// first empty entry) unless `isBothLogic`; with a count N it walks the list again and again, switching
// each object off with a chance of 49 in 100, until N such hits were drawn (an object already off
// still counts). An empty entry ends the walk.
class Mobilemanager : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> destroyableObjects;
    int32_t numberOfDestroyableObjects = 0;
    bool isBothLogic = false;  // with a count of 0, leave every object as it is

    void start() override;
};
