#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"

namespace engine {

enum class TextureWrap { Repeat, Clamp };
enum class TextureFilter { Nearest, Linear };

// An RGBA8 image, rows stored top to bottom (the order of image files). Texture coordinate v = 0 is the
// bottom row. Every change takes a fresh version, unique across all textures, so a GPU copy keyed by
// address and version never outlives the image it was made from.
class Texture {
public:
    static constexpr int kMaxSize = 16384;

    Texture();
    Texture(int width, int height, Color fill = {});

    // Both return false (and log) for sizes outside [1, kMaxSize] or a pixel count that does not match,
    // leaving the texture unchanged.
    bool resize(int width, int height, Color fill = {});
    bool setPixels(int width, int height, std::vector<uint8_t> rgba);

    void fill(Color c);
    void setPixel(int x, int y, Color c);  // out of range: logged, ignored
    Color pixel(int x, int y) const;       // out of range: transparent black

    void setWrap(TextureWrap w);
    void setFilter(TextureFilter f);
    void setMipmaps(bool on);
    TextureWrap wrap() const { return wrap_; }
    TextureFilter filter() const { return filter_; }
    bool mipmaps() const { return mipmaps_; }

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return pixels_.empty(); }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    uint64_t version() const { return version_; }

    std::string name;

private:
    void touch();

    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    TextureWrap wrap_ = TextureWrap::Repeat;
    TextureFilter filter_ = TextureFilter::Linear;
    bool mipmaps_ = true;
    uint64_t version_ = 0;
};

}  // namespace engine
