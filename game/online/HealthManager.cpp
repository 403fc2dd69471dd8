/*
 * Defines the static slot that awake fills with the component.
 */
#include "game/online/HealthManager.h"

engine::InstanceSlot<HealthManager> HealthManager::Instance;
