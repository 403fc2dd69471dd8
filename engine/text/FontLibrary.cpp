/*
 * Turns lists of font family names into opened faces and decides which face draws a given code
 * point. For each role and weight, init() tries the families in order through matchFamily() and
 * then openShaper(), and appends the first that passes both to faces_. Positions in faces_ are the
 * face numbers that find() and pick() return, so they hold only until init() runs again. Each
 * stored face owns HarfBuzz and fontconfig handles, which the destructor releases.
 */
#include "engine/text/FontLibrary.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>

#include <cstdio>

#include "engine/base/Log.h"

namespace engine::text {

namespace {

const char* roleName(FaceRole r) {
    switch (r) {
        case FaceRole::Latin:
            return "latin";
        case FaceRole::Arabic:
            return "arabic";
        case FaceRole::Devanagari:
            return "devanagari";
        case FaceRole::ChineseHan:
            return "chinese";
        case FaceRole::JapaneseHan:
            return "japanese";
    }
    return "?";
}

// Fontconfig always answers with some font; only an exact family match counts as found.
bool matchFamily(FcConfig* config, const std::string& family, bool bold, FontLibrary::Face& out) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // Both substitutions must run before FcFontMatch: the first applies the configuration's rules,
    // the second fills in properties the pattern leaves unset.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    bool ok = false;
    FcChar8* name = nullptr;
    // A font may carry several family names, for instance in different languages, so they are
    // compared in turn until one equals the request, ignoring case.
    for (int n = 0; FcPatternGetString(match, FC_FAMILY, n, &name) == FcResultMatch && !ok; ++n)
        ok = FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0;
    FcChar8* file = nullptr;
    FcCharSet* charset = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR;
    ok = ok && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    ok = ok && FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    // The nearest match to a bold request can be a regular file. Refusing it here keeps that file
    // from being stored as a bold face; demibold and heavier pass. A match that reports no weight
    // counts as regular.
    if (bold && weight < FC_WEIGHT_DEMIBOLD) ok = false;
    if (ok) {
        // The strings and the charset belong to match and go away with it below, so the path is
        // copied into a std::string and the charset gets a reference of its own, which the Face
        // must release.
        out.family = family;
        out.path = reinterpret_cast<const char*>(file);
        out.index = index;
        out.charset = FcCharSetCopy(charset);
    }
    FcPatternDestroy(match);
    return ok;
}

// HarfBuzz maps the file; a file it cannot parse yields an empty face, refused here.
bool openShaper(FontLibrary::Face& f) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(f.path.c_str());
    if (!blob) return false;
    f.hbFace = hb_face_create(blob, static_cast<unsigned>(f.index));
    // The face holds its own reference to the blob, so ours can be dropped at once.
    hb_blob_destroy(blob);
    // On this return hbFace is still set; init() destroys it before trying the next family.
    if (hb_face_get_glyph_count(f.hbFace) == 0) return false;
    f.unitsPerEm = static_cast<float>(hb_face_get_upem(f.hbFace));
    f.hbFont = hb_font_create(f.hbFace);
    const int upem = static_cast<int>(f.unitsPerEm);
    // With the scale equal to units per em, shaping results come out in font units and callers
    // multiply by size / unitsPerEm: at 1000 units per em and size 20, an advance of 600 becomes
    // 12 pixels.
    hb_font_set_scale(f.hbFont, upem, upem);
    hb_font_extents_t ext{};
    if (hb_font_get_h_extents(f.hbFont, &ext)) {
        f.ascender = static_cast<float>(ext.ascender);
        // HarfBuzz gives the descender as negative below the baseline, so -200 is stored as 200.
        // Without extents the defaults in Face stay.
        f.descender = static_cast<float>(-ext.descender);
    }
    return true;
}

}  // namespace

bool FontLibrary::Face::has(char32_t cp) const {
    return charset && FcCharSetHasChar(charset, cp);
}

FontLibrary::FontLibrary() = default;

FontLibrary::~FontLibrary() {
    for (auto& f : faces_) {
        if (f->hbFont) hb_font_destroy(f->hbFont);
        if (f->hbFace) hb_face_destroy(f->hbFace);
        if (f->charset) FcCharSetDestroy(f->charset);
    }
    if (config_) FcConfigDestroy(config_);
}

// Order matters beyond the families: pick() scans faces in the order of these specs, so a Han
// character its preferred face lacks is looked for in the Chinese face before the Japanese one.
std::vector<FaceSpec> FontLibrary::defaultSpecs() {
    return {
        {FaceRole::Latin, {"DejaVu Sans", "Noto Sans"}},
        {FaceRole::Arabic, {"Noto Sans Arabic", "Noto Naskh Arabic", "DejaVu Sans"}},
        {FaceRole::Devanagari, {"Noto Sans Devanagari", "Noto Serif Devanagari"}},
        {FaceRole::ChineseHan, {"Noto Sans CJK SC", "Noto Serif CJK SC"}},
        {FaceRole::JapaneseHan, {"Noto Sans CJK JP", "Noto Serif CJK JP"}},
    };
}

bool FontLibrary::init(const std::vector<FaceSpec>& specs) {
    faces_.clear();
    // A configuration of our own, destroyed with the library, rather than fontconfig's process-wide one.
    if (!config_) config_ = FcInitLoadConfigAndFonts();
    if (!config_) Log::error("Text: fontconfig failed to initialise");
    std::string found;
    for (const FaceSpec& spec : specs) {
        for (bool bold : {false, true}) {
            auto f = std::make_unique<Face>();
            f->role = spec.role;
            f->bold = bold;
            bool ok = false;
            for (const std::string& family : spec.families) {
                if (!config_ || !matchFamily(config_, family, bold, *f)) continue;
                if (openShaper(*f)) {
                    ok = true;
                    break;
                }
                Log::error("Text: cannot read " + f->path + "#" + std::to_string(f->index));
                // The same Face object is reused for the next family, so both handles are released
                // and cleared before they can be overwritten.
                if (f->hbFace) hb_face_destroy(f->hbFace);
                f->hbFace = nullptr;
                FcCharSetDestroy(f->charset);
                f->charset = nullptr;
            }
            if (!ok) {
                if (!bold) Log::error(std::string("Text: no ") + roleName(spec.role) + " face found");
                continue;  // bold falls back to the regular face of the role in pick()
            }
            found += (found.empty() ? "" : "; ") + std::string(roleName(spec.role)) +
                     (bold ? " bold " : " ") + f->family + " " + f->path + "#" + std::to_string(f->index);
            faces_.push_back(std::move(f));
        }
    }
    // A face adds its text to found just before it is stored, so an empty string means that no
    // face was stored.
    if (found.empty()) {
        Log::error("Text: no font faces found through fontconfig");
        return false;
    }
    Log::message("Text: faces " + found);
    return true;
}

FontLibrary& FontLibrary::shared() {
    static FontLibrary lib;
    // A function-local static runs init() once, on the first call and after lib is constructed.
    // The result is not passed on: with no fonts, callers get a library whose pick() returns -1.
    static const bool ready = lib.init();
    (void)ready;
    return lib;
}

// A missing bold face is replaced by the regular one of the role, but not the reverse: asking for
// regular where only bold exists gives -1.
int FontLibrary::find(FaceRole role, bool bold) const {
    int regular = -1;
    for (int i = 0; i < faceCount(); ++i) {
        if (faces_[i]->role != role) continue;
        if (faces_[i]->bold == bold) return i;
        if (!faces_[i]->bold) regular = i;
    }
    return regular;
}

int FontLibrary::pick(char32_t cp, FaceRole preferred, bool bold) const {
    if (faces_.empty()) return -1;
    const int own = find(preferred, bold);
    if (own >= 0 && faces_[own]->has(cp)) return own;
    // Coverage outranks weight: once no face of the wanted weight has the glyph, the other weight
    // is searched too.
    for (bool wantBold : {bold, !bold}) {
        for (int i = 0; i < faceCount(); ++i) {
            if (faces_[i]->bold == wantBold && faces_[i]->has(cp)) return i;
        }
    }
    constexpr size_t kMissingLogLimit = 16;
    // The set is tested for size before inserting, so it stops growing at 16 entries, and the 16th
    // message announces the silence. Control characters below 0x20 are not reported.
    if (cp >= 0x20 && missing_.size() < kMissingLogLimit && missing_.insert(cp).second) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
        Log::error(std::string("Text: no face has a glyph for ") + hex +
                   (missing_.size() == kMissingLogLimit ? " (further missing glyphs are not logged)" : ""));
    }
    const int latin = find(FaceRole::Latin, bold);
    return latin >= 0 ? latin : 0;
}

}  // namespace engine::text
