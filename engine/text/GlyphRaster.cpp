/*
 * Rasterises single glyphs to 8-bit coverage bitmaps with FreeType, using the files and face
 * numbers of a FontLibrary. render() obtains the face from open(), which caches it by number, sets
 * the size if it differs from the last one, then loads, renders and copies out the glyph. The
 * library must outlive this object, which keeps a reference to it.
 */
#include "engine/text/GlyphRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"

namespace engine::text {

GlyphRaster::GlyphRaster(const FontLibrary& fonts) : fonts_(fonts) {
    if (FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        Log::error("Text: FreeType failed to initialise");
    }
}

GlyphRaster::~GlyphRaster() {
    // Faces are closed first because FT_Done_FreeType also destroys the faces still open in the
    // library.
    for (auto& [i, f] : faces_) {
        if (f) FT_Done_Face(f);
    }
    if (library_) FT_Done_FreeType(library_);
}

float GlyphRaster::quantise(float pixelSize) {
    // Rounds to the nearest quarter: 13.3 * 4 = 53.2 becomes 53, giving 13.25.
    const float q = std::round(pixelSize * 4.f) / 4.f;
    return std::clamp(q, 1.f, 1024.f);
}

FT_FaceRec_* GlyphRaster::open(int face) {
    auto it = faces_.find(face);
    if (it != faces_.end()) return it->second;
    FT_Face f = nullptr;
    if (library_ && face >= 0 && face < fonts_.faceCount()) {
        const auto& spec = fonts_.face(face);
        if (FT_New_Face(library_, spec.path.c_str(), spec.index, &f) != 0) {
            Log::error("Text: FreeType cannot open " + spec.path + "#" + std::to_string(spec.index));
            f = nullptr;
        }
    }
    // A failure is cached as null as well, so later calls return without trying the file again.
    faces_[face] = f;
    return f;
}

bool GlyphRaster::render(int face, uint32_t glyph, float pixelSize, GlyphBitmap& out) {
    out = {};
    FT_Face f = open(face);
    if (!f) return false;
    const float size = quantise(pixelSize);
    // A new entry starts at 0, below the smallest quantised size of 1, so the first render sets
    // the size.
    if (sizeSet_[face] != size) {
        // FreeType takes 1/64 points, and at 72 dpi a point is one pixel: 13.25 becomes 848.
        if (FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.f)), 72, 72) != 0)
            return false;
        sizeSet_[face] = size;
    }
    // Light hinting keeps the horizontal advances HarfBuzz laid out while snapping stems vertically.
    if (FT_Load_Glyph(f, glyph, FT_LOAD_TARGET_LIGHT) != 0) return false;
    if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bm = f->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.left = f->glyph->bitmap_left;
    out.top = f->glyph->bitmap_top;
    out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        // Rows are pitch bytes apart, which can differ from the width, so each is copied
        // separately into the tightly packed output.
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        std::copy(row, row + out.width, out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
    }
    // A blank glyph such as a space gives false here, though nothing failed.
    return out.width > 0 && out.height > 0;
}

}  // namespace engine::text
