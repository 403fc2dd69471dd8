/*
 * Turns requested text into glyphs in an ImGui font atlas, using system fonts found through
 * fontconfig. init resolves each face to files and builds the first atlas; after that, font()
 * picks a merged font per style and language, adds the text's new code points to it and marks the
 * atlas dirty. Those glyphs appear only after the next rebuild(), which clears the atlas and lays
 * out every variant again. ImFont pointers from before a rebuild are therefore dead and must be
 * fetched anew. Faces are addressed by one index shared by the face table and its resolved files;
 * a null entry means the face is unusable.
 */
#include "engine/gl/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "engine/base/Log.h"

namespace engine::gl {

namespace {
// One font file as fontconfig reported it; index selects the face inside a collection. Copying the
// struct copies the bare charset pointer without taking a reference, so only one copy may keep it.
struct FaceFile {
    std::string path;
    int index = 0;
    std::string family;
    FcCharSet* charset = nullptr;  // owned by Fonts::Resolved
};

// Cap on log lines between init and shutdown; the last one logged says that the rest are silent.
constexpr size_t kMissingLogLimit = 16;

// Both ends of a range are inclusive.
bool inRanges(const std::vector<CodeRange>& ranges, char32_t cp) {
    for (const CodeRange& r : ranges) {
        if (cp >= r.first && cp <= r.last) return true;
    }
    return false;
}

// Invalid sequences decode as U+FFFD and resume at the next byte.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    // i must be below s.size() on entry. It always advances by at least one, so callers looping
    // until the end terminate.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    // The lead byte's high bits give the length; a stray continuation byte gives 0, as does any
    // other impossible lead.
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead byte, and each later byte adds six. E3 81 82 has
    // length 3 and mask 0x0F: 0x3, then 0xC1, then U+3042.
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += len;
    return cp;
}

// Hiragana and katakana, their phonetic extensions and the half-width forms. Ideographs are left
// out because Chinese and Japanese share them, so they don't tell the language.
bool isKana(char32_t cp) {
    return (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x31F0 && cp <= 0x31FF) || (cp >= 0xFF66 && cp <= 0xFF9F);
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 0x7F would be where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A font can carry several family names, for instance localised ones, so each is compared until
// fontconfig has no more.
bool familyMatches(FcPattern* match, const std::string& family) {
    FcChar8* name = nullptr;
    for (int n = 0; FcPatternGetString(match, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
    }
    return false;
}

// Fontconfig always answers with some font; only an exact family match counts as found.
bool matchFamily(const std::string& family, bool bold, FaceFile& out) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // Fontconfig expects both substitutions, configuration first and then defaults, before a match
    // is asked for.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;

    bool ok = familyMatches(match, family);
    FcChar8* file = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR;
    FcCharSet* charset = nullptr;
    ok = ok && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    ok = ok && FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    // A family without a bold face still matches with a lighter one. Refusing it here lets init
    // fall back to the regular file knowingly.
    if (bold && weight < FC_WEIGHT_DEMIBOLD) ok = false;
    if (ok) {
        // file and charset point into match, so they are copied before it is destroyed.
        // FcCharSetCopy takes a reference, which ~Resolved gives back. On failure out stays
        // untouched, so the caller can try the next family with the same object.
        out.path = reinterpret_cast<const char*>(file);
        out.index = index;
        out.family = family;
        out.charset = FcCharSetCopy(charset);
    }
    FcPatternDestroy(match);
    return ok;
}

// Big-endian, as font files store numbers. The caller must have checked that at + 3 is inside the
// data.
uint32_t be32(const std::vector<unsigned char>& d, size_t at) {
    return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | d[at + 3];
}

// stb_truetype trusts its input; check the container and table directory bounds before handing the
// data over, so a truncated or foreign file is refused instead of read out of bounds.
bool validFontData(const std::vector<unsigned char>& d, int index, std::string& why) {
    // Each check makes the reads of the next one legal, so their order matters. The 12 bytes cover
    // the collection count at offset 8.
    if (d.size() < 12) return why = "too short", false;
    size_t offset = 0;
    if (std::memcmp(d.data(), "ttcf", 4) == 0) {
        // A collection lists one 4-byte face offset per face after its 12-byte header: face 2 has
        // its offset at byte 20.
        const uint32_t count = be32(d, 8);
        if (index < 0 || uint32_t(index) >= count || 12 + 4 * size_t(count) > d.size())
            return why = "face " + std::to_string(index) + " not in collection", false;
        offset = be32(d, 12 + 4 * size_t(index));
    } else if (index != 0) {
        return why = "face " + std::to_string(index) + " of a single-face file", false;
    }
    if (offset + 12 > d.size()) return why = "face offset out of file", false;
    const uint32_t tag = be32(d, offset);
    if (tag != 0x00010000 && std::memcmp(&d[offset], "OTTO", 4) != 0 &&
        std::memcmp(&d[offset], "true", 4) != 0)
        return why = "not a TrueType/OpenType face", false;
    // The face header takes 12 bytes and each table record 16, so 18 tables need 300 bytes from
    // offset.
    const size_t tables = (size_t(d[offset + 4]) << 8) | d[offset + 5];
    if (offset + 12 + 16 * tables > d.size()) return why = "table directory out of file", false;
    for (size_t t = 0; t < tables; ++t) {
        const size_t rec = offset + 12 + 16 * t;
        // A record holds the table's position at +8 and its length at +12. Positions count from
        // the start of the file, even in a collection, so they are compared with the whole size.
        if (size_t(be32(d, rec + 8)) + be32(d, rec + 12) > d.size()) return why = "table out of file", false;
    }
    // A trial initialisation whose result is thrown away; it must come after the bounds checks
    // because it follows the offsets they cover.
    stbtt_fontinfo info;
    const int face = stbtt_GetFontOffsetForIndex(d.data(), index);
    if (face < 0 || !stbtt_InitFont(&info, d.data(), face)) return why = "rejected by the rasteriser", false;
    return true;
}

}  // namespace

// The files behind one entry of the face table. It owns the charset references, so a charset
// pointer may sit in only one of the two styles.
struct Fonts::Resolved {
    using File = FaceFile;
    File styles[2];  // Regular, Bold; Bold copies Regular when the family has no bold face

    ~Resolved() {
        for (File& f : styles) {
            if (f.charset) FcCharSetDestroy(f.charset);
        }
    }
    const File& file(FontStyle s) const { return styles[static_cast<int>(s)]; }
    // Coverage is taken from the regular face; the bold one of a family covers the same set.
    bool has(char32_t cp) const { return styles[0].charset && FcCharSetHasChar(styles[0].charset, cp); }
};

// One merged ImGui font for a style and language pair. chars only grows, and each rebuild
// distributes it over the faces again.
struct Fonts::Variant {
    FontStyle style;
    std::string lang;
    std::vector<int> order;                    // face indices: the language's faces first, then table order
    std::set<char32_t> chars;                  // everything this font rasterises
    ImFont* font = nullptr;                    // null until the first rebuild that includes it
    std::vector<std::vector<ImWchar>> ranges;  // per face; ImGui keeps pointers into these
};

Fonts::Fonts() = default;
Fonts::~Fonts() {
    shutdown();
}

// The Chinese and Japanese entries list the same blocks, so a variant's face order decides between
// them: the neutral variant reaches Chinese first, the "ja" one Japanese.
std::vector<FontFace> Fonts::defaultFaces() {
    const std::vector<CodeRange> cjk = {
        {0x2E80, 0x2FDF},  // radicals
        {0x3000, 0x31FF},  // punctuation, kana, bopomofo
        {0x3400, 0x4DBF},  // extension A
        {0x4E00, 0x9FFF},  // unified ideographs
        {0xF900, 0xFAFF},  // compatibility ideographs
        {0xFF00, 0xFFEF},  // full- and half-width forms
    };
    return {
        {"latin",
         {"DejaVu Sans", "Noto Sans"},
         "",
         {},
         {{0x0020, 0x007E},
          {0x00A0, 0x017F},
          {0x0400, 0x04FF},
          {0x2000, 0x206F},
          {0x20A0, 0x20CF},
          {0xFFFD, 0xFFFD}}},
        {"chinese", {"Noto Sans CJK SC"}, "zh", cjk, {}},
        {"japanese", {"Noto Sans CJK JP"}, "ja", cjk, {}},
    };
}

// Can be called again, as it starts by shutting down. Returns false when no face was found, yet
// the atlas is still usable through ImGui's default font. The atlas must stay alive until
// shutdown, which clears it.
bool Fonts::init(ImFontAtlas& atlas, float baseSize, std::vector<FontFace> faces) {
    shutdown();
    atlas_ = &atlas;
    // Sizes outside the open range 4 to 512 become 48, as does NaN, which fails both comparisons.
    baseSize_ = baseSize > 4.f && baseSize < 512.f ? baseSize : 48.f;
    faces_ = std::move(faces);
    resolved_.clear();
    resolved_.resize(faces_.size());

    if (!FcInit()) Log::error("Fonts: fontconfig failed to initialise");
    std::string found;
    for (size_t i = 0; i < faces_.size(); ++i) {
        auto r = std::make_unique<Resolved>();
        bool ok = false;
        for (const std::string& family : faces_[i].families) {
            if (!matchFamily(family, false, r->styles[0])) continue;
            FaceFile bold;
            if (matchFamily(family, true, bold)) {
                r->styles[1] = bold;
            } else {
                // The regular file stands in for bold. Its charset is nulled in the copy, or
                // ~Resolved would release the same reference twice.
                r->styles[1] = r->styles[0];
                r->styles[1].charset = nullptr;
            }
            ok = true;
            break;
        }
        if (!ok) {
            std::string tried;
            for (const std::string& f : faces_[i].families) tried += (tried.empty() ? "" : ", ") + f;
            Log::error("Fonts: no " + faces_[i].role + " face found (tried " + tried + ")");
            // Leaves a null entry, so the faces after it keep their index.
            continue;
        }
        found += (found.empty() ? "" : "; ") + faces_[i].role + " " + r->styles[0].family + " " +
                 r->styles[0].path + "#" + std::to_string(r->styles[0].index) + ", bold " +
                 r->styles[1].path + "#" + std::to_string(r->styles[1].index);
        resolved_[i] = std::move(r);
    }
    if (found.empty())
        Log::error("Fonts: no font faces found through fontconfig; using ImGui's default font");
    else
        Log::message("Fonts: " + found);

    // Must be the first variant created: defaultFont() returns the front one.
    variant(FontStyle::Regular, "");
    rebuild();
    return faceCount() > 0;
}

void Fonts::shutdown() {
    // The atlas holds pointers into files_ and the variants' ranges, so it is emptied before those
    // are freed.
    if (atlas_) atlas_->Clear();
    atlas_ = nullptr;
    variants_.clear();
    resolved_.clear();
    files_.clear();
    missing_.clear();
    missingLogged_ = 0;
    dirty_ = false;
}

int Fonts::faceCount() const {
    return static_cast<int>(std::count_if(resolved_.begin(), resolved_.end(), [](auto& r) { return !!r; }));
}

bool Fonts::covers(char32_t cp) const {
    // Asks about the fonts found, not about the glyphs already in the atlas.
    return std::any_of(resolved_.begin(), resolved_.end(), [&](auto& r) { return r && r->has(cp); });
}

ImFont* Fonts::defaultFont() const {
    return variants_.empty() ? nullptr : variants_.front()->font;
}

// Finds or creates the variant. Creating one marks the atlas dirty, and its font stays null until
// the next rebuild. References remain valid as the list grows, since the variants are held by
// pointer.
Fonts::Variant& Fonts::variant(FontStyle style, const std::string& lang) {
    for (auto& v : variants_) {
        if (v->style == style && v->lang == lang) return *v;
    }
    auto v = std::make_unique<Variant>();
    v->style = style;
    v->lang = lang;
    for (size_t i = 0; i < faces_.size(); ++i) {
        if (!lang.empty() && faces_[i].lang == lang) v->order.push_back(static_cast<int>(i));
    }
    for (size_t i = 0; i < faces_.size(); ++i) {
        if (lang.empty() || faces_[i].lang != lang) v->order.push_back(static_cast<int>(i));
    }
    for (const FontFace& face : faces_) {
        for (const CodeRange& r : face.preload) {
            for (char32_t cp = r.first; cp <= r.last && cp <= IM_UNICODE_CODEPOINT_MAX; ++cp) {
                // Preloaded code points that no face has are skipped silently, without counting as
                // missing.
                if (pickFace(*v, cp) >= 0) v->chars.insert(cp);
            }
        }
    }
    variants_.push_back(std::move(v));
    dirty_ = true;
    return *variants_.back();
}

// Three passes over the variant's order: faces whose ranges list the code point, then faces
// without ranges, then whichever has the glyph. A face that claims a code point thus beats an
// earlier one that merely contains it. Returns -1 when no face has it.
int Fonts::pickFace(const Variant& v, char32_t cp) const {
    for (int pass = 0; pass < 3; ++pass) {
        for (int i : v.order) {
            const auto& r = resolved_[i];
            if (!r || !r->has(cp)) continue;
            const auto& ranges = faces_[i].ranges;
            if (pass == 2 || (pass == 0 && inRanges(ranges, cp)) || (pass == 1 && ranges.empty())) return i;
        }
    }
    return -1;
}

void Fonts::request(Variant& v, std::string_view text) {
    if (faceCount() == 0) return;
    for (size_t i = 0; i < text.size();) {
        const char32_t cp = nextCodePoint(text, i);
        // Control characters need no glyph. missing_ can serve all variants because the last pass
        // of pickFace ignores ranges, so the order never changes whether a face is found.
        if (cp < 0x20 || v.chars.count(cp) || missing_.count(cp)) continue;
        if (cp <= IM_UNICODE_CODEPOINT_MAX && pickFace(v, cp) >= 0) {
            v.chars.insert(cp);
            dirty_ = true;
            continue;
        }
        missing_.insert(cp);
        if (missingLogged_ < kMissingLogLimit) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
            Log::error(
                std::string("Fonts: no face has a glyph for ") + hex +
                (++missingLogged_ == kMissingLogLimit ? " (further missing glyphs are not logged)" : ""));
        }
    }
}

ImFont* Fonts::font(std::string_view hint, std::string_view text) {
    if (!atlas_) return nullptr;
    const std::string h = lower(hint);
    const FontStyle style = h.find("bold") != std::string::npos ? FontStyle::Bold : FontStyle::Regular;
    bool japanese = h.find("jp") != std::string::npos || h.find("japanese") != std::string::npos;
    // Stops at the first kana. Text of ideographs alone counts as Japanese only if the hint says
    // so.
    for (size_t i = 0; i < text.size() && !japanese;) japanese = isKana(nextCodePoint(text, i));
    const bool haveJapanese = std::any_of(faces_.begin(), faces_.end(), [&](const FontFace& f) {
        return f.lang == "ja" && resolved_[&f - faces_.data()];
    });
    // Without a usable Japanese face the neutral variant serves, which saves rasterising the same
    // glyphs twice.
    Variant& v = variant(style, japanese && haveJapanese ? "ja" : "");
    request(v, text);
    return v.font ? v.font : defaultFont();
}

// Cached by path, so faces of one collection share a buffer. A failed read is cached as an empty
// one, which validFontData refuses as too short.
std::shared_ptr<std::vector<unsigned char>> Fonts::fileData(const std::string& path) {
    auto it = files_.find(path);
    if (it != files_.end()) return it->second;
    auto data = std::make_shared<std::vector<unsigned char>>();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    if (size > 0) {
        data->resize(static_cast<size_t>(size));
        in.seekg(0);
        if (!in.read(reinterpret_cast<char*>(data->data()), size)) data->clear();
    }
    files_[path] = data;
    return data;
}

bool Fonts::rebuild() {
    if (!atlas_ || !dirty_) return false;
    // Cleared before building, so a failure isn't repeated on each call, only after a new glyph or
    // variant.
    dirty_ = false;
    if (!buildAtlas()) {
        // Drops whatever a failed build had already added, then points every variant at the one
        // default font. The result is still true, since the atlas has changed.
        atlas_->Clear();
        ImFont* fallback = atlas_->AddFontDefault();
        atlas_->Build();
        for (auto& v : variants_) v->font = fallback;
    }
    return true;
}

bool Fonts::buildAtlas() {
    if (faceCount() == 0) return false;
    // Each (face, style) file is checked on first use; a bad one drops its face and the
    // assignment of code points to faces is redone without it.
    for (bool retry = true; retry;) {
        retry = false;
        atlas_->Clear();
        atlas_->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
        for (auto& vp : variants_) {
            Variant& v = *vp;
            std::vector<std::vector<char32_t>> perFace(faces_.size());
            // The set iterates in ascending order, which the range merging below relies on. Each
            // code point goes to one face only.
            for (char32_t cp : v.chars) {
                const int f = pickFace(v, cp);
                if (f >= 0) perFace[f].push_back(cp);
            }
            v.ranges.assign(faces_.size(), {});
            v.font = nullptr;
            // Table order, so the first face (Latin) sets the merged font's line metrics.
            for (size_t f = 0; f < faces_.size() && !retry; ++f) {
                if (perFace[f].empty()) continue;
                const Resolved::File& file = resolved_[f]->file(v.style);
                auto data = fileData(file.path);
                std::string why;
                if (!validFontData(*data, file.index, why)) {
                    Log::error("Fonts: cannot use " + file.path + "#" + std::to_string(file.index) + " for " +
                               faces_[f].role + ": " + why);
                    resolved_[f].reset();
                    retry = true;
                    break;
                }
                std::vector<ImWchar>& r = v.ranges[f];
                // Consecutive code points collapse into inclusive pairs: 41 42 43 61 (hex) becomes
                // 41 43 61 61, and the closing 0 ends the list for ImGui.
                for (size_t k = 0; k < perFace[f].size(); ++k) {
                    const auto cp = static_cast<ImWchar>(perFace[f][k]);
                    if (k > 0 && perFace[f][k - 1] + 1 == perFace[f][k])
                        r.back() = cp;
                    else
                        r.insert(r.end(), {cp, cp});
                }
                r.push_back(0);

                ImFontConfig cfg;
                // ImGui neither copies nor frees this buffer; files_ keeps it alive until
                // shutdown.
                cfg.FontData = data->data();
                cfg.FontDataSize = static_cast<int>(data->size());
                cfg.FontDataOwnedByAtlas = false;
                cfg.FontNo = file.index;
                cfg.SizePixels = baseSize_;
                cfg.OversampleH = cfg.OversampleV = 1;  // drawn scaled from a large base, no need
                cfg.PixelSnapH = false;
                // Taken only once the list is complete, as a later push_back could move it.
                cfg.GlyphRanges = r.data();
                // Merging goes into the font added last, so a variant's faces must be added one
                // after another, the first of them unmerged.
                cfg.MergeMode = v.font != nullptr;
                std::snprintf(cfg.Name, sizeof cfg.Name, "%s %s%s", faces_[f].role.c_str(),
                              v.style == FontStyle::Bold ? "bold" : "regular",
                              v.lang.empty() ? "" : (" " + v.lang).c_str());
                ImFont* added = atlas_->AddFont(&cfg);
                if (!v.font) v.font = added;
            }
            if (retry) break;
        }
        if (!retry && faceCount() == 0) return false;
    }
    bool anyFont =
        std::any_of(variants_.begin(), variants_.end(), [](auto& v) { return v->font != nullptr; });
    if (!anyFont || !atlas_->Build()) {
        Log::error("Fonts: building the glyph atlas failed; using ImGui's default font");
        return false;
    }
    // A variant with no glyphs at all (nothing it could draw) shares the default font.
    for (auto& v : variants_) {
        // If the front variant itself is empty, defaultFont() is null and the atlas's first font
        // is used; anyFont guarantees that there is one.
        if (!v->font) v->font = defaultFont() ? defaultFont() : atlas_->Fonts[0];
    }
    return true;
}

}  // namespace engine::gl
