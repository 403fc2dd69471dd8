/*
 * Rasterises glyphs on first request and packs them into one square texture, remembering each
 * result in entries_ by face, glyph and size. get() fills shelves row by row; once a glyph finds
 * no room, full_ blocks new ones until beginFrame() wipes the texture and starts again. Texture
 * coordinates handed out before a wipe mean nothing after it, so beginFrame() belongs before the
 * frame's first get().
 */
#include "engine/gl/GlyphAtlas.h"

#include <algorithm>
#include <vector>

#include "engine/base/Log.h"
#include "engine/gl/GlApi.h"

namespace engine::gl {

namespace {
constexpr int kPad = 1;  // keeps linear filtering from bleeding neighbours in

uint64_t key(int face, uint32_t glyph, float size) {
    const auto q = static_cast<uint64_t>(text::GlyphRaster::quantise(size) * 4.f);
    return (static_cast<uint64_t>(face & 0xFF) << 56) | (q << 32) | glyph;
}
}  // namespace

GlyphAtlas::~GlyphAtlas() {
    shutdown();
}

bool GlyphAtlas::init(int size) {
    shutdown();
    size_ = size;
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (glGetError() != GL_NO_ERROR) {
        Log::error("GlyphAtlas: creating the glyph texture failed");
        shutdown();
        return false;
    }
    clear();
    return true;
}

void GlyphAtlas::shutdown() {
    if (texture_) glDeleteTextures(1, &texture_);
    texture_ = 0;
    entries_.clear();
}

void GlyphAtlas::clear() {
    entries_.clear();
    shelfX_ = shelfY_ = shelfH_ = 0;
    full_ = false;
    // Cleared so a restarted atlas never shows stale glyph edges through the padding.
    std::vector<uint8_t> zero(static_cast<size_t>(size_) * static_cast<size_t>(size_) * 4, 0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size_, size_, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
}

void GlyphAtlas::beginFrame() {
    if (full_ && texture_) clear();
}

// The returned pointer aims into entries_. Later insertions do not move unordered_map elements, so
// it stays valid until the map is cleared.
const GlyphAtlas::Entry* GlyphAtlas::get(int face, uint32_t glyph, float pixelSize) {
    if (!texture_) return nullptr;
    const uint64_t k = key(face, glyph, pixelSize);
    if (auto it = entries_.find(k); it != entries_.end()) return &it->second;
    if (full_) return nullptr;
    text::GlyphBitmap bm;
    Entry e;
    if (!raster_.render(face, glyph, pixelSize, bm)) return &(entries_[k] = e);
    // Cached as blank, like a failed render. Treating it as a lack of room would set full_ and
    // restart the atlas after every frame that asks for this glyph.
    if (bm.width + 2 * kPad > size_ || bm.height + 2 * kPad > size_) return &(entries_[k] = e);
    // With size_ 2048 and shelfX_ 2040, a glyph 10 wide needs 2052, so a new shelf starts below
    // the tallest glyph of this one.
    if (shelfX_ + bm.width + 2 * kPad > size_) {
        shelfY_ += shelfH_;
        shelfX_ = shelfH_ = 0;
    }
    if (shelfY_ + bm.height + 2 * kPad > size_) {
        full_ = true;
        return nullptr;
    }
    const int x = shelfX_ + kPad, y = shelfY_ + kPad;
    std::vector<uint8_t> rgba(bm.pixels.size() * 4);
    for (size_t i = 0; i < bm.pixels.size(); ++i) {
        rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
        rgba[i * 4 + 3] = bm.pixels[i];
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, bm.width, bm.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    shelfX_ += bm.width + 2 * kPad;
    shelfH_ = std::max(shelfH_, bm.height + 2 * kPad);
    const float s = static_cast<float>(size_);
    e.u0 = static_cast<float>(x) / s;
    e.v0 = static_cast<float>(y) / s;
    e.u1 = static_cast<float>(x + bm.width) / s;
    e.v1 = static_cast<float>(y + bm.height) / s;
    e.width = bm.width;
    e.height = bm.height;
    e.left = bm.left;
    e.top = bm.top;
    return &(entries_[k] = e);
}

}  // namespace engine::gl
