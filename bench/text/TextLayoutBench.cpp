#include <benchmark/benchmark.h>

#include "engine/text/FontLibrary.h"
#include "engine/text/GlyphRaster.h"
#include "engine/text/TextLayout.h"

// The cost of laying out one label (the painter caches the result per text, box and size, so this is
// paid when a text first shows or changes) and of best fit, which lays out several sizes.
namespace {

using namespace engine::text;

struct Sample {
    const char* name;
    const char* text;
    const char* lang;
};
const Sample kSamples[] = {
    {"latin", "The city is waiting: 3 races and 12 cars", "en"},
    {"arabic", "المدينة تنتظرك: 3 سباقات و12 سيارة", "ar"},
    {"hindi", "शहर इंतज़ार कर रहा है: 3 रेस और 12 कारें", "hi"},
    {"japanese", "街が待っている：3つのレースと12台の車", "ja"},
};

void BM_Layout(benchmark::State& state) {
    const Sample& s = kSamples[state.range(0)];
    LayoutOptions o;
    o.size = 26;
    o.maxWidth = 300;
    o.language = s.lang;
    const FontLibrary& fonts = FontLibrary::shared();
    for (auto _ : state) benchmark::DoNotOptimize(layoutText(fonts, s.text, o));
    state.SetLabel(s.name);
}
BENCHMARK(BM_Layout)->DenseRange(0, 3);

void BM_BestFit(benchmark::State& state) {
    const Sample& s = kSamples[state.range(0)];
    LayoutOptions o;
    o.language = s.lang;
    const FontLibrary& fonts = FontLibrary::shared();
    for (auto _ : state) benchmark::DoNotOptimize(fitTextSize(fonts, s.text, 570, 52, 12, 30, o));
    state.SetLabel(s.name);
}
BENCHMARK(BM_BestFit)->DenseRange(0, 3);

// One new glyph into the atlas: FreeType at the drawn size.
void BM_RasterGlyph(benchmark::State& state) {
    const FontLibrary& fonts = FontLibrary::shared();
    GlyphRaster raster(fonts);
    LayoutOptions o;
    o.size = 32;
    const TextLayout l = layoutText(fonts, "字", o);
    GlyphBitmap bm;
    float size = 20;
    for (auto _ : state) {
        size = size >= 60 ? 20 : size + 0.25f;  // a new size each time, so nothing is cached
        benchmark::DoNotOptimize(
            raster.render(l.lines[0].glyphs[0].face, l.lines[0].glyphs[0].glyph, size, bm));
    }
}
BENCHMARK(BM_RasterGlyph);

}  // namespace
BENCHMARK_MAIN();
