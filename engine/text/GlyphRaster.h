#pragma once
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "engine/text/FontLibrary.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace engine::text {

// A glyph's coverage bitmap rasterised by FreeType at the pixel size it is drawn at.
struct GlyphBitmap {
    int width = 0, height = 0;
    int left = 0, top = 0;        // from the pen position to the bitmap's top-left corner; top is up
    std::vector<uint8_t> pixels;  // width * height coverage values, rows top to bottom
};

// Opens the library's files with FreeType on first use of each face. Sizes are kept to a quarter
// pixel. A face or glyph FreeType refuses renders as empty (logged once per face).
class GlyphRaster {
public:
    explicit GlyphRaster(const FontLibrary& fonts);
    ~GlyphRaster();
    GlyphRaster(const GlyphRaster&) = delete;
    GlyphRaster& operator=(const GlyphRaster&) = delete;

    static float quantise(float pixelSize);
    // Renders glyph `glyph` of face `face` at `pixelSize` (quantised). False when nothing was drawn.
    bool render(int face, uint32_t glyph, float pixelSize, GlyphBitmap& out);

private:
    FT_FaceRec_* open(int face);

    const FontLibrary& fonts_;
    FT_LibraryRec_* library_ = nullptr;
    std::map<int, FT_FaceRec_*> faces_;  // null where FreeType refused the file
    std::map<int, float> sizeSet_;       // the size each face is currently set to
};

}  // namespace engine::text
