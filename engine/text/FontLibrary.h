#pragma once
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

struct hb_font_t;
struct hb_face_t;
struct _FcCharSet;
struct _FcConfig;

namespace engine::text {

// Which part of the fallback chain a face serves. A script's own role is tried first for its
// characters; "whatever covers it" comes after.
enum class FaceRole { Latin, Arabic, Devanagari, ChineseHan, JapaneseHan };

struct FaceSpec {
    FaceRole role;
    std::vector<std::string> families;  // fontconfig family names, tried in order; an exact match counts
};

// The faces the UI's text is shaped and rasterised with, found at run time through fontconfig (one
// regular and one bold per role). Shaping goes through HarfBuzz in font units; the rasteriser opens
// the same files with FreeType. Main thread only.
class FontLibrary {
public:
    struct Face {
        FaceRole role;
        bool bold = false;
        std::string family, path;
        int index = 0;  // face inside a collection
        hb_face_t* hbFace = nullptr;
        hb_font_t* hbFont = nullptr;  // scaled to units per em
        _FcCharSet* charset = nullptr;
        float unitsPerEm = 1000;
        float ascender = 800, descender = 200;  // font units, both positive

        bool has(char32_t cp) const;
    };

    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    static std::vector<FaceSpec> defaultSpecs();

    // Resolves every spec; logs one line naming what was found and one error per role not found.
    // False when nothing at all was found.
    bool init(const std::vector<FaceSpec>& specs = defaultSpecs());

    // The shared library of the process, initialised on first use with the default specs.
    static FontLibrary& shared();

    // Index of the face to draw `cp` with: the preferred role for its script when that face has the
    // glyph, else the first face (of the same weight) that has it, else the Latin face (which then
    // draws its missing-glyph box, logged once per code point). -1 only when no face exists at all.
    int pick(char32_t cp, FaceRole preferred, bool bold) const;
    const Face& face(int i) const { return *faces_[static_cast<size_t>(i)]; }
    int faceCount() const { return static_cast<int>(faces_.size()); }
    int find(FaceRole role, bool bold) const;  // -1 when that role was not found

private:
    _FcConfig* config_ = nullptr;
    std::vector<std::unique_ptr<Face>> faces_;
    mutable std::unordered_set<char32_t> missing_;  // logged already
};

}  // namespace engine::text
