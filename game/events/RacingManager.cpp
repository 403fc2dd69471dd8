#include "game/events/RacingManager.h"

engine::InstanceSlot<RacingManager> RacingManager::Instance;
