#include "engine/text/TextLayout.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "engine/text/Utf8.h"

namespace engine::text {

namespace {

bool isCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3100 && c <= 0x31FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Never at the start of a line (closing marks, small kana, the prolonged sound mark).
bool noBreakBefore(char32_t c) {
    static constexpr std::u32string_view kSet =
        U"、。，．,.:;!?)]}」』】〕〉》）］｝！？：；ー・ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々〜";
    return kSet.find(c) != std::u32string_view::npos;
}

// Never at the end of a line (opening marks).
bool noBreakAfter(char32_t c) {
    static constexpr std::u32string_view kSet = U"([{「『【〔〈《（［｛";
    return kSet.find(c) != std::u32string_view::npos;
}

bool isSpace(char32_t c) {
    return c == U' ' || c == 0x3000;
}

hb_script_t scriptOf(char32_t c) {
    return hb_unicode_script(hb_unicode_funcs_get_default(), c);
}

bool neutralScript(hb_script_t s) {
    return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

FaceRole roleFor(hb_script_t s, bool japanese) {
    switch (s) {
        case HB_SCRIPT_ARABIC:
            return FaceRole::Arabic;
        case HB_SCRIPT_DEVANAGARI:
            return FaceRole::Devanagari;
        case HB_SCRIPT_HIRAGANA:
        case HB_SCRIPT_KATAKANA:
            return FaceRole::JapaneseHan;
        case HB_SCRIPT_HAN:
        case HB_SCRIPT_BOPOMOFO:
            return japanese ? FaceRole::JapaneseHan : FaceRole::ChineseHan;
        default:
            return FaceRole::Latin;
    }
}

struct Run {
    size_t start, end;  // code points [start, end) of the paragraph
    int face;
    hb_script_t script;
    FriBidiLevel level;
};

struct Paragraph {
    std::u32string cps;
    std::vector<FriBidiLevel> levels;
    std::vector<hb_script_t> scripts;
    std::vector<int> faces;
    bool rtl = false;
};

bool rightToLeftLanguage(std::string_view tag) {
    const std::string_view primary = tag.substr(0, tag.find_first_of("-_"));
    for (std::string_view rtl : {"ar", "he", "fa", "ur"})
        if (primary == rtl) return true;
    return false;
}

Paragraph analyse(const FontLibrary& fonts, std::u32string cps, const LayoutOptions& o, bool japanese) {
    Paragraph p;
    p.cps = std::move(cps);
    const size_t n = p.cps.size();
    p.levels.assign(n, 0);
    if (n > 0) {
        const auto* chars = reinterpret_cast<const FriBidiChar*>(p.cps.data());
        std::vector<FriBidiCharType> types(n);
        std::vector<FriBidiBracketType> brackets(n);
        fribidi_get_bidi_types(chars, static_cast<FriBidiStrIndex>(n), types.data());
        fribidi_get_bracket_types(chars, static_cast<FriBidiStrIndex>(n), types.data(), brackets.data());
        // A text in a right-to-left language reads right to left even where it opens with a Latin key
        // name or a number ("F: ..."); otherwise the first strong character decides.
        FriBidiParType base = rightToLeftLanguage(o.language) ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_ON;
        if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(),
                                                 static_cast<FriBidiStrIndex>(n), &base, p.levels.data()))
            std::fill(p.levels.begin(), p.levels.end(), 0);
        p.rtl = FRIBIDI_IS_RTL(base);
    }
    // Neutral characters (spaces, digits, punctuation, marks) take the script around them, so a run
    // only splits where the writing system really changes.
    p.scripts.resize(n);
    hb_script_t last = HB_SCRIPT_COMMON;
    for (size_t i = 0; i < n; ++i) {
        p.scripts[i] = scriptOf(p.cps[i]);
        if (!neutralScript(p.scripts[i])) last = p.scripts[i];
    }
    for (size_t i = 0; i < n; ++i) {
        if (neutralScript(p.scripts[i])) {
            p.scripts[i] = last;
        } else {
            last = p.scripts[i];
        }
    }
    const auto firstReal =
        std::find_if(p.scripts.begin(), p.scripts.end(), [](hb_script_t t) { return !neutralScript(t); });
    if (firstReal != p.scripts.end())
        std::fill(p.scripts.begin(), firstReal, *firstReal);  // leading neutrals
    p.faces.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const FaceRole role = roleFor(p.scripts[i], japanese);
        const int own = fonts.find(role, o.bold);
        const char32_t c = p.cps[i];
        // A neutral stays in the face of its neighbours when that face can draw it.
        if (neutralScript(scriptOf(c)) && own >= 0 && fonts.face(own).has(c))
            p.faces[i] = own;
        else
            p.faces[i] = fonts.pick(c, role, o.bold);
    }
    return p;
}

std::vector<Run> runsOf(const Paragraph& p, size_t a, size_t b) {
    std::vector<Run> runs;
    for (size_t i = a; i < b; ++i) {
        if (!runs.empty() && runs.back().face == p.faces[i] && runs.back().level == p.levels[i] &&
            runs.back().script == p.scripts[i]) {
            runs.back().end = i + 1;
        } else {
            runs.push_back({i, i + 1, p.faces[i], p.scripts[i], p.levels[i]});
        }
    }
    return runs;
}

struct Shaped {
    std::vector<hb_glyph_info_t> info;
    std::vector<hb_glyph_position_t> pos;
};

// Shapes run `r` with the code points [ctxA, ctxB) around it as context, so joining continues across
// run boundaries inside a line but not across the line's own ends.
Shaped shape(const FontLibrary& fonts, const Paragraph& p, const Run& r, size_t ctxA, size_t ctxB,
             hb_language_t lang) {
    Shaped out;
    if (r.face < 0) return out;
    hb_buffer_t* buf = hb_buffer_create();
    static_assert(sizeof(char32_t) == sizeof(uint32_t));
    hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(p.cps.data() + ctxA),
                        static_cast<int>(ctxB - ctxA), static_cast<unsigned>(r.start - ctxA),
                        static_cast<int>(r.end - r.start));
    hb_buffer_set_direction(buf, (r.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buf, r.script);
    hb_buffer_set_language(buf, lang);
    hb_shape(fonts.face(r.face).hbFont, buf, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    out.info.assign(info, info + count);
    out.pos.assign(pos, pos + count);
    for (auto& g : out.info) g.cluster += static_cast<uint32_t>(ctxA);
    hb_buffer_destroy(buf);
    return out;
}

float pxPerUnit(const FontLibrary& fonts, int face, float size) {
    return face >= 0 ? size / fonts.face(face).unitsPerEm : 0.f;
}

// Lays out code points [a, b) of the paragraph as one line: runs reordered by level (rule L2), each
// shaped in the line's own context.
LayoutLine placeLine(const FontLibrary& fonts, const Paragraph& p, size_t a, size_t b, float size,
                     hb_language_t lang) {
    LayoutLine line;
    line.rightToLeft = p.rtl;
    std::vector<Run> runs = runsOf(p, a, b);
    if (runs.empty()) return line;
    FriBidiLevel maxLevel = 0, minOdd = 125;
    for (const Run& r : runs) {
        maxLevel = std::max(maxLevel, r.level);
        if (r.level & 1) minOdd = std::min(minOdd, r.level);
    }
    for (int lev = maxLevel; lev >= minOdd && lev > 0; --lev) {
        for (size_t i = 0; i < runs.size();) {
            if (runs[i].level < lev) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < runs.size() && runs[j].level >= lev) ++j;
            std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i),
                         runs.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    float pen = 0;
    for (const Run& r : runs) {
        const Shaped s = shape(fonts, p, r, a, b, lang);
        const float k = pxPerUnit(fonts, r.face, size);
        for (size_t g = 0; g < s.info.size(); ++g) {
            line.glyphs.push_back({r.face, s.info[g].codepoint, pen + s.pos[g].x_offset * k,
                                   -s.pos[g].y_offset * k, s.info[g].cluster});
            pen += s.pos[g].x_advance * k;
        }
    }
    line.width = pen;
    return line;
}

}  // namespace

float TextLayout::width() const {
    float w = 0;
    for (const LayoutLine& l : lines) w = std::max(w, l.width);
    return w;
}

bool breakAllowedBefore(const std::u32string& cps, size_t i) {
    if (i == 0 || i >= cps.size()) return false;
    const char32_t prev = cps[i - 1], cur = cps[i];
    if (isSpace(cur)) return false;  // spaces hang at the end of the line they follow
    if (noBreakBefore(cur) || noBreakAfter(prev)) return false;
    if (isSpace(prev)) return true;
    if (isCjk(prev) || isCjk(cur)) return true;
    return prev == U'-' && !(cur >= U'0' && cur <= U'9');
}

TextLayout layoutText(const FontLibrary& fonts, std::string_view utf8, const LayoutOptions& o) {
    TextLayout out;
    out.size = o.size;
    const bool japanese = o.language.rfind("ja", 0) == 0 || o.language.rfind("jp", 0) == 0;
    const hb_language_t lang = hb_language_from_string(o.language.empty() ? nullptr : o.language.c_str(), -1);
    const std::u32string all = decodeUtf8(utf8);

    // Line metrics from the Latin face so mixed lines keep one pitch; taller faces may not push it.
    const int metricsFace =
        fonts.find(FaceRole::Latin, o.bold) >= 0 ? fonts.find(FaceRole::Latin, o.bold) : 0;
    if (fonts.faceCount() > 0) {
        const auto& f = fonts.face(metricsFace);
        out.ascent = f.ascender * o.size / f.unitsPerEm;
        out.descent = f.descender * o.size / f.unitsPerEm;
    } else {
        out.ascent = o.size * 0.8f;
        out.descent = o.size * 0.2f;
    }

    for (size_t s = 0;;) {
        size_t nl = all.find(U'\n', s);
        if (nl == std::u32string::npos) nl = all.size();
        std::u32string para = all.substr(s, nl - s);
        // A tab shows as a space; other control characters take no room (they would draw as boxes).
        for (char32_t& c : para) {
            if (c == U'\t')
                c = U' ';
            else if (c < 0x20 || c == 0x7F)
                c = 0x200B;
        }
        Paragraph p = analyse(fonts, std::move(para), o, japanese);
        const size_t n = p.cps.size();
        if (n == 0 || fonts.faceCount() == 0) {
            out.lines.push_back({});
            out.lines.back().rightToLeft = p.rtl;
        } else {
            // Advances per code point from one shaping of the whole paragraph in logical order; a
            // cluster's advance sits on its first code point, so a break inside one is never chosen.
            std::vector<float> adv(n, 0.f);
            std::vector<bool> clusterStart(n, false);
            for (const Run& r : runsOf(p, 0, n)) {
                const Shaped sh = shape(fonts, p, r, 0, n, lang);
                const float k = pxPerUnit(fonts, r.face, o.size);
                for (size_t g = 0; g < sh.info.size(); ++g) {
                    const uint32_t c = std::min<uint32_t>(sh.info[g].cluster, static_cast<uint32_t>(n - 1));
                    adv[c] += sh.pos[g].x_advance * k;
                    clusterStart[c] = true;
                }
            }
            size_t a = 0;
            while (a < n) {
                size_t b = n, lastBreak = a;
                float w = 0;
                if (o.maxWidth > 0) {
                    for (size_t i = a; i < n; ++i) {
                        if (i > a && clusterStart[i] && breakAllowedBefore(p.cps, i)) lastBreak = i;
                        w += adv[i];
                        if (!isSpace(p.cps[i]) && w > o.maxWidth && i > a) {
                            if (lastBreak > a) {
                                b = lastBreak;
                            } else {
                                b = i;
                                while (b > a + 1 && !clusterStart[b]) --b;
                                out.brokeWord = true;
                            }
                            break;
                        }
                    }
                }
                size_t e = b;
                while (e > a && isSpace(p.cps[e - 1])) --e;
                out.lines.push_back(placeLine(fonts, p, a, e, o.size, lang));
                a = b;
                while (a < n && isSpace(p.cps[a])) ++a;
            }
        }
        if (nl == all.size()) break;
        s = nl + 1;
    }
    return out;
}

float fitTextSize(const FontLibrary& fonts, std::string_view utf8, float boxWidth, float boxHeight,
                  float minSize, float maxSize, LayoutOptions o, bool keepLines) {
    if (!(minSize > 0)) minSize = 1;
    if (!(maxSize >= minSize)) maxSize = minSize;
    bool wrap = true;
    const auto fits = [&](float size) {
        o.size = size;
        o.maxWidth = wrap ? boxWidth : 0.f;
        const TextLayout l = layoutText(fonts, utf8, o);
        return !l.brokeWord && l.width() <= boxWidth + 0.01f && l.height() <= boxHeight + 0.01f;
    };
    if (keepLines) {
        wrap = false;
        if (!fits(minSize)) wrap = true;  // too long for its lines even at the floor: wrapping it is
    }
    if (fits(maxSize)) return maxSize;
    float lo = minSize, hi = maxSize;  // lo is the best known fit (or the floor), hi does not fit
    if (!fits(lo)) return minSize;
    while (hi - lo > 0.25f) {
        const float m = (lo + hi) * 0.5f;
        (fits(m) ? lo : hi) = m;
    }
    return std::floor(lo * 4.f) / 4.f;
}

}  // namespace engine::text
