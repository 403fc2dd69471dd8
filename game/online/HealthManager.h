#pragma once
#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Statics.h"

// Holds the health bar template that every player car's billboard makes its bar from.
class HealthManager : public engine::Component {
public:
    static engine::InstanceSlot<HealthManager> Instance;  // the last one created

    engine::Prefab HealthBarPrefab;

    void Hit() {}
    void awake() override { Instance = this; }
};
