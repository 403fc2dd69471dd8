#pragma once
#include <filesystem>

#include "engine/render/Texture.h"

namespace engine::gl {

// Reads the current read framebuffer's colour (the back buffer of the window, before swap) into
// `out`, rows top first, alpha forced opaque. False (logged) for a bad size.
bool captureFramebuffer(int width, int height, Texture& out);

// Writes RGBA8 PNG; false (logged) when the texture is empty or the file cannot be written.
bool savePng(const Texture& image, const std::filesystem::path& path);

// Both of the above.
bool saveScreenshot(int width, int height, const std::filesystem::path& path);

}  // namespace engine::gl
