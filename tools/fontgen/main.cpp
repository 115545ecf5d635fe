// fontgen: builds one font's distance-field atlas (PNG) and its description (JSON).
//   fontgen --ttf FILE --name ID --display-name NAME --package P --version V --file F
//           --sha256 HEX --out-dir DIR [--symbols "2190-2193 25A0 ..."]
#include "atlas_image.h"
#include "charset.h"
#include "font_json.h"
#include "font_loader.h"
#include "glyph_builder.h"
#include "packing.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The atlas width is fixed; packBoxes chooses the height.
constexpr int kAtlasWidth = 1024;

// A missing key reads as an empty string, so an option given with an empty value fails the
// required check the same as an absent one.
struct Options {
    std::map<std::string, std::string> values;
    std::string get(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
};

// Arguments are consumed in --key value pairs from argv[1]; a key without the leading dashes or
// without a following value stops parsing, and a repeated key keeps its last value.
bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
    static const char* required[] = {"ttf",     "name", "display-name", "package",
                                     "version", "file", "sha256",       "out-dir"};
    for (int i = 1; i < argc; i += 2) {
        std::string key = argv[i];
        if (key.rfind("--", 0) != 0 || i + 1 >= argc) {
            error = "expected --option value pairs, got " + key;
            return false;
        }
        options.values[key.substr(2)] = argv[i + 1];
    }
    for (const char* key : required)
        if (options.get(key).empty()) {
            error = std::string("missing --") + key;
            return false;
        }
    std::vector<uint32_t> symbols;
    // The symbol list is parsed here only to report a bad list before any work starts; run parses
    // it again.
    return parseSymbols(options.get("symbols"), symbols, error);
}

struct BuiltGlyph {
    GlyphOutline outline;
    GlyphField field;
};

// An empty glyph keeps only its code point and advance. Otherwise the pixel box is turned back
// into em for the plane rectangle and placed at `at` for the atlas rectangle: a box with left -1
// and width 40 at 64 pixels per em gives planeLeft -0.015625 and planeRight 0.609375.
GlyphEntry glyphEntry(const BuiltGlyph& g, BoxPlacement at, double pixelsPerEm) {
    GlyphEntry e;
    e.codepoint = g.outline.codepoint;
    e.advance = g.outline.advance;
    const PixelBox& b = g.field.box;
    if (b.width == 0) return e;
    e.planeLeft = b.left / pixelsPerEm;
    e.planeBottom = b.bottom / pixelsPerEm;
    e.planeRight = (b.left + b.width) / pixelsPerEm;
    e.planeTop = (b.bottom + b.height) / pixelsPerEm;
    e.atlasLeft = at.x;
    e.atlasBottom = at.y;
    e.atlasRight = at.x + b.width;
    e.atlasTop = at.y + b.height;
    return e;
}

// Metrics as float32, with the line height computed from the stored values.
FontMetrics storedMetrics(const FontMetrics& m) {
    // Only lineHeight is recomputed: it is the difference of the ascender and descender after each
    // is rounded to float32, so it equals what those two rounded values give.
    FontMetrics s = m;
    float ascender = static_cast<float>(m.ascender), descender = static_cast<float>(m.descender);
    s.lineHeight = ascender - descender;
    return s;
}

int run(const Options& options) {
    std::string error;
    std::unique_ptr<FontFile> font = openFont(options.get("ttf"), error);
    if (!font) {
        std::fprintf(stderr, "fontgen: %s\n", error.c_str());
        return 1;
    }
    FieldSettings settings;
    std::vector<uint32_t> covered;
    std::vector<BuiltGlyph> glyphs;
    std::string missing;
    std::vector<uint32_t> symbols;
    // The result is not checked because parseOptions already accepted the same string.
    parseSymbols(options.get("symbols"), symbols, error); // checked with the options
    for (uint32_t cp : characterSet(symbols)) {
        // A character the font lacks is listed in the summary rather than failing the run.
        if (!font->hasCharacter(cp)) {
            char code[16];
            std::snprintf(code, sizeof code, " U+%04X", cp);
            missing += code;
            continue;
        }
        BuiltGlyph g;
        if (!font->loadGlyph(cp, g.outline, error)) {
            std::fprintf(stderr, "fontgen: U+%04X: %s\n", cp, error.c_str());
            return 1;
        }
        g.field = buildGlyphField(g.outline, settings);
        // Only the space may have an empty box: an outlined U+0020 or an empty non-space glyph
        // both stop the run.
        bool empty = g.field.box.width == 0;
        if (empty != (cp == 0x20)) {
            std::fprintf(stderr, "fontgen: U+%04X %s\n", cp,
                         empty ? "has no outline" : "(space) has an outline");
            return 1;
        }
        // Only code points that made it into the atlas are later passed to kerning.
        covered.push_back(cp);
        glyphs.push_back(std::move(g));
    }
    // 95 is the count of U+0020 to U+007E; if the character set lists them first and in order, any
    // that were skipped leave too few glyphs or a code point other than U+007E at index 94.
    if (glyphs.size() < 95 || glyphs[94].outline.codepoint != 0x7E) {
        std::fprintf(stderr, "fontgen: font lacks printable ASCII characters\n");
        return 1;
    }

    std::vector<BoxSize> sizes;
    for (const BuiltGlyph& g : glyphs)
        sizes.push_back({g.field.box.width, g.field.box.height});
    int atlasHeight = 0;
    // placements line up with glyphs by index; empty boxes stay at (0, 0) and add nothing to the
    // height.
    std::vector<BoxPlacement> places = packBoxes(sizes, kAtlasWidth, atlasHeight);

    AtlasImage image(kAtlasWidth, atlasHeight);
    FontDescription desc;
    desc.name = options.get("name");
    desc.displayName = options.get("display-name");
    desc.source = {options.get("package"), options.get("version"), options.get("file"),
                   options.get("sha256")};
    desc.atlasWidth = kAtlasWidth;
    desc.atlasHeight = atlasHeight;
    desc.pixelsPerEm = settings.pixelsPerEm;
    desc.distanceRange = settings.distanceRange;
    desc.metrics = storedMetrics(font->metrics());
    int corrected = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // Empty glyphs are not drawn but still get an entry, so their advance reaches the
        // description.
        if (glyphs[i].field.box.width > 0)
            blitField(image, glyphs[i].field.field, places[i].x, places[i].y,
                      settings.distanceRange);
        desc.glyphs.push_back(glyphEntry(glyphs[i], places[i], settings.pixelsPerEm));
        // Summed only for the summary line printed at the end.
        corrected += glyphs[i].field.correctedPixels;
    }
#ifdef FONTGEN_HAS_KERNING
    desc.kerning = extractKerning(options.get("ttf"), covered);
#endif

    // Both outputs share the base path, with the image and JSON written to the same name in
    // out-dir.
    std::string base = options.get("out-dir") + "/" + desc.name;
    if (!writePng(image, base + ".png", error) ||
        !writeTextFile(base + ".json", formatFontJson(desc), error)) {
        std::fprintf(stderr, "fontgen: %s\n", error.c_str());
        return 1;
    }
    std::printf("fontgen: %s: %zu glyphs, atlas %dx%d, %zu kerning pairs, %d pixels corrected\n",
                desc.name.c_str(), desc.glyphs.size(), kAtlasWidth, atlasHeight,
                desc.kerning.size(), corrected);
    // Missing characters are reported after a successful write and the exit status stays 0.
    if (!missing.empty()) std::printf("fontgen: %s lacks%s\n", desc.name.c_str(), missing.c_str());
    return 0;
}

} // namespace

// Exit status is 2 for bad arguments, 1 for a failure or exception during the build and 0 on
// success.
int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "fontgen: %s\n", error.c_str());
        return 2;
    }
    try {
        return run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fontgen: %s\n", e.what());
        return 1;
    }
}
