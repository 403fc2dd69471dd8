#pragma once
#include <cstddef>

#include "engine/core/World.h"

// --stats figures that show a long run's health: the count of live objects and the process's resident
// memory (first sampled after the opening minute, once the city has filled, then every ten game
// seconds; growth between the first and the last sample is a leak), and the most rigid bodies seen at
// once with a non-finite pose or velocity.
class RunHealth {
public:
    explicit RunHealth(engine::World& world);
    // Writes the figures into engine::RunStats.
    void publish() const;

    static double residentMegabytes();

private:
    void sample();

    engine::World& world_;
    engine::FrameHookToken hook_;
    double nextSample_ = 60.0;
    bool sampled_ = false;
    size_t objectsFirst_ = 0, objectsLast_ = 0, objectsPeak_ = 0;
    double rssFirst_ = 0, rssLast_ = 0, rssPeak_ = 0;
    size_t notFinitePeak_ = 0;
};
