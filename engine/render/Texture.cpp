/*
 * Holds an RGBA8 image in main memory together with its sampling settings, and marks each change
 * with a new version number. Sizes and coordinates are checked first, so a refused call returns
 * before it alters pixels or version. Accepted changes end in touch(), which draws from one atomic
 * counter shared by all textures.
 */
#include "engine/render/Texture.h"

#include <algorithm>
#include <atomic>

#include "engine/base/Log.h"

namespace engine {
namespace {
std::atomic<uint64_t> gNextVersion{1};

// Clamping comes first so the cast stays within 0..255; adding 0.5 makes the truncating cast round
// to nearest. For example 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255.
uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f);
}

bool sizeOk(int width, int height) {
    if (width >= 1 && height >= 1 && width <= Texture::kMaxSize && height <= Texture::kMaxSize) return true;
    Log::error("Texture: size " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1.." +
               std::to_string(Texture::kMaxSize));
    return false;
}
}  // namespace

Texture::Texture() : version_(gNextVersion++) {}

// Delegating first gives the object a version even when resize() refuses the size; the result is
// then an empty 0x0 texture.
Texture::Texture(int width, int height, Color fill) : Texture() {
    resize(width, height, fill);
}

void Texture::touch() {
    version_ = gNextVersion++;
}

bool Texture::resize(int width, int height, Color fill) {
    if (!sizeOk(width, height)) return false;
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<size_t>(width) * height * 4, 0);
    // The parameter hides the method of the same name, hence this->. This call also renews the
    // version, so resize() needs no touch() of its own.
    this->fill(fill);
    return true;
}

bool Texture::setPixels(int width, int height, std::vector<uint8_t> rgba) {
    if (!sizeOk(width, height)) return false;
    const size_t expected = static_cast<size_t>(width) * height * 4;
    if (rgba.size() != expected) {
        Log::error("Texture: " + std::to_string(rgba.size()) + " bytes given for " + std::to_string(width) +
                   "x" + std::to_string(height) + " RGBA8 (expected " + std::to_string(expected) + ")");
        return false;
    }
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgba);
    touch();
    return true;
}

void Texture::fill(Color c) {
    const uint8_t px[4] = {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
    for (size_t i = 0; i < pixels_.size(); i += 4) std::copy(px, px + 4, pixels_.begin() + i);
    touch();
}

void Texture::setPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        Log::error("Texture: pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside " +
                   std::to_string(width_) + "x" + std::to_string(height_));
        return;
    }
    // Four bytes per pixel, row by row: in a texture 4 wide, pixel (1, 2) starts at byte (2 * 4 +
    // 1) * 4 = 36.
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    p[0] = toByte(c.r);
    p[1] = toByte(c.g);
    p[2] = toByte(c.b);
    p[3] = toByte(c.a);
    touch();
}

Color Texture::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
}

void Texture::setWrap(TextureWrap w) {
    wrap_ = w;
    touch();
}

void Texture::setFilter(TextureFilter f) {
    filter_ = f;
    touch();
}

void Texture::setMipmaps(bool on) {
    mipmaps_ = on;
    touch();
}

}  // namespace engine
