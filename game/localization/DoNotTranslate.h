#pragma once
#include "engine/core/Component.h"

namespace TavixTranslation {

// Marks an object the translation tools leave alone; nothing in the game reads it.
class DoNotTranslate : public engine::Component {};

}  // namespace TavixTranslation
