#pragma once
#include "engine/core/Component.h"

// A marker that scenes may carry on objects with several trigger boxes; nothing reads it.
class MultiTrigger : public engine::Component {};
