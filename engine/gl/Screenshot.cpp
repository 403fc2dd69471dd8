/*
 * Reads pixels back from OpenGL into a Texture and encodes a Texture as a PNG file. A screenshot
 * runs the two steps in order, and the write is skipped when the capture fails. The capture needs
 * a current GL context; the PNG step makes no GL calls.
 */
#include "engine/gl/Screenshot.h"

#include <stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/base/Log.h"
#include "engine/gl/GlApi.h"

namespace engine::gl {

bool captureFramebuffer(int width, int height, Texture& out) {
    // Rejected before the casts to size_t below, where a negative side would turn into an enormous
    // allocation.
    if (width < 1 || height < 1 || width > Texture::kMaxSize || height > Texture::kMaxSize) {
        Log::error("Screenshot: size " + std::to_string(width) + "x" + std::to_string(height) +
                   " is out of range");
        return false;
    }
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> bottomUp(row * height), topDown(row * height);
    // Rows must arrive tightly packed. Under a pack alignment of 8, a 3-pixel row of 12 bytes
    // would be padded to 16 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    // GL returns the bottom row first, so with height 3 output row 0 copies input row 2.
    for (int y = 0; y < height; ++y) std::memcpy(&topDown[row * y], &bottomUp[row * (height - 1 - y)], row);
    for (size_t i = 3; i < topDown.size(); i += 4) topDown[i] = 255;
    return out.setPixels(width, height, std::move(topDown));
}

bool savePng(const Texture& image, const std::filesystem::path& path) {
    if (image.empty()) {
        Log::error("Screenshot: nothing to write to " + path.string());
        return false;
    }
    // Written through our own file so every write and the close are checked (a full disk must fail).
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        Log::error("Screenshot: cannot write " + path.string() + ": " + std::strerror(errno));
        return false;
    }
    struct Sink {
        std::FILE* f;
        bool ok = true;
    } sink{f};
    const int encoded = stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* s = static_cast<Sink*>(context);
            // Once a chunk fails, ok stays false and later chunks are dropped.
            if (s->ok && std::fwrite(data, 1, static_cast<size_t>(size), s->f) != static_cast<size_t>(size))
                s->ok = false;
        },
        &sink, image.width(), image.height(), 4, image.pixels().data(), image.width() * 4);
    const bool flushed = std::fflush(f) == 0;
    // Copied before fclose, which may overwrite errno.
    const int err = errno;
    const bool closed = std::fclose(f) == 0;
    if (!encoded || !sink.ok || !flushed || !closed) {
        Log::error("Screenshot: cannot write " + path.string() + ": " + std::strerror(err ? err : EIO));
        return false;
    }
    return true;
}

bool saveScreenshot(int width, int height, const std::filesystem::path& path) {
    Texture image;
    return captureFramebuffer(width, height, image) && savePng(image, path);
}

}  // namespace engine::gl
