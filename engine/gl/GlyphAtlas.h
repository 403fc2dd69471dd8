#pragma once
#include <cstdint>
#include <unordered_map>

#include "engine/text/FontLibrary.h"
#include "engine/text/GlyphRaster.h"

namespace engine::gl {

// The UI text's glyphs in one GL texture (white, coverage in alpha), each rasterised by FreeType at
// the quarter-pixel size it is drawn at and packed in shelves. When the texture fills up, the glyphs
// that do not fit are skipped for that frame and the next frame starts the texture over.
class GlyphAtlas {
public:
    struct Entry {
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        int width = 0, height = 0, left = 0, top = 0;  // a blank glyph (a space) has no pixels
    };

    explicit GlyphAtlas(const text::FontLibrary& fonts) : raster_(fonts) {}
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    bool init(int size = 2048);  // needs the GL context current, as do the others
    void shutdown();
    void beginFrame();
    // Null when the glyph does not fit this frame.
    const Entry* get(int face, uint32_t glyph, float pixelSize);
    unsigned texture() const { return texture_; }
    size_t glyphCount() const { return entries_.size(); }

private:
    void clear();

    text::GlyphRaster raster_;
    unsigned texture_ = 0;
    int size_ = 0;
    int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
    bool full_ = false;
    std::unordered_map<uint64_t, Entry> entries_;
};

}  // namespace engine::gl
