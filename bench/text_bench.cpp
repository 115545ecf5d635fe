// Laying out and measuring a 40-character word, as the word drawing does every frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fx/text/EmbeddedFont.h"
#include "fx/text/FontAtlas.h"

namespace {

constexpr int kMontserratBlackItalic = 6;

// The tables and metrics of a loaded atlas; layout needs no texture.
fx::FontAtlas montserrat() {
    const fx::EmbeddedFont& font = fx::fontData(kMontserratBlackItalic);
    fx::FontAtlas atlas;
    atlas.adoptTables(font);
    atlas.width = font.atlasWidth;
    atlas.height = font.atlasHeight;
    return atlas;
}

// 40 upper-case letters with many kerned pairs (AV, AT, LT, TA, VA, ...).
const std::u32string kWord = U"AVATARTYPOGRAPHYLTAWAVEWATERFALLYOUVATOP";

void BM_LayoutWord(benchmark::State& state) {
    const fx::FontAtlas atlas = montserrat();
    std::vector<fx::GlyphQuad> quads;
    quads.reserve(kWord.size());
    for (auto _ : state) {
        quads.clear();
        benchmark::DoNotOptimize(atlas.layout(kWord, quads, 0.0f, 0.0f, 0.0f, 0));
        benchmark::DoNotOptimize(quads.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWord.size()));
}
BENCHMARK(BM_LayoutWord);

void BM_InkBoundsWord(benchmark::State& state) {
    const fx::FontAtlas atlas = montserrat();
    for (auto _ : state) {
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        benchmark::DoNotOptimize(atlas.inkBounds(kWord, 0.0f, minX, minY, maxX, maxY));
        benchmark::DoNotOptimize(minX + minY + maxX + maxY);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWord.size()));
}
BENCHMARK(BM_InkBoundsWord);

// What one word drawing costs on the CPU: measure, then lay out.
void BM_MeasureAndLayoutWord(benchmark::State& state) {
    const fx::FontAtlas atlas = montserrat();
    std::vector<fx::GlyphQuad> quads;
    quads.reserve(kWord.size());
    for (auto _ : state) {
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        benchmark::DoNotOptimize(atlas.inkBounds(kWord, 0.0f, minX, minY, maxX, maxY));
        quads.clear();
        benchmark::DoNotOptimize(atlas.layout(kWord, quads, 0.0f, 0.0f, 0.0f, 0));
        benchmark::DoNotOptimize(quads.data());
    }
}
BENCHMARK(BM_MeasureAndLayoutWord);

} // namespace

BENCHMARK_MAIN();
