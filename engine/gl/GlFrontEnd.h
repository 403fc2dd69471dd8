#pragma once
#include <memory>

#include "engine/app/App.h"
#include "engine/app/AppOptions.h"

namespace engine {
class World;
}

namespace engine::gl {

// The windowed front end: an SDL2/OpenGL window that feeds keyboard, mouse and focus into the world's
// input, draws the main camera's view and the UI every frame, and raises the UI's events. Null when no
// window can be opened (logged).
std::unique_ptr<FrontEnd> createFrontEnd(World& world, const AppOptions& options);

}  // namespace engine::gl
