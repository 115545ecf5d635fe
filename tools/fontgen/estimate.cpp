// fontgen-estimate: debug renderer that redraws every glyph from a generated atlas the way
// the word shader does and compares it with FreeType's own anti-aliased rendering.
//   fontgen-estimate FONT.ttf ATLAS.png ATLAS.json [pixelsPerEm...]
//   fontgen-estimate FONT.ttf ATLAS.png ATLAS.json --dump CODEPOINT PPEM OUT.png
//   fontgen-estimate FONT.ttf ATLAS.png ATLAS.json --outline CODEPOINT   (edges in pixels)
// The dump shows FreeType in red, the atlas in green and pixels off by > 0.5 in blue.
// Prints, per size, the pixels whose coverage is off by more than 0.5 and those of them
// farther than 2 pixels from the outline.
#include "distance_field.h"
#include "edge_distance.h"
#include "font_loader.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One atlas glyph: `plane` is its quad in em and `atlas` its box in atlas pixels. Both are indexed
// as left, bottom, right, top by `coverage` and `compareGlyph`.
struct Glyph {
    uint32_t codepoint;
    double plane[4];
    int atlas[4];
};

// The decoded atlas stores rows bottom-up, so row 0 is the bottom edge and y grows upward like the
// em coordinates. `range` and `pixelsPerEm` are the field settings `coverage` scales by.
struct Atlas {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // bottom-up
    double range = 10, pixelsPerEm = 64;
    std::vector<Glyph> glyphs;

    // Returns channel c of pixel (x, y) as 0..1. Coordinates outside the image are clamped to the
    // nearest edge pixel, so bilinear reads at the border repeat the edge instead of leaving the
    // buffer.
    float texel(int x, int y, int c) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return rgba[4 * (static_cast<size_t>(y) * width + x) + c] / 255.0f;
    }
};

// Reads the glyph rows of a description file written by fontgen.
bool readDescription(const std::string& path, Atlas& atlas) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // The file is scanned as text rather than parsed as JSON. Both keys must be present, and rows
    // are taken only before "kerning", because kerning rows use the same brackets.
    size_t at = text.find("\"glyphs\"");
    size_t end = text.find("\"kerning\"");
    if (at == std::string::npos || end == std::string::npos) return false;
    // Steps past the bracket that opens the glyph list, so the next '[' found opens the first row.
    at = text.find('[', at) + 1;
    while (true) {
        size_t open = text.find('[', at);
        // Stops when no row is left or the next row opens after the kerning key.
        if (open == std::string::npos || open > end) break;
        size_t close = text.find(']', open);
        std::string row = text.substr(open + 1, close - open - 1);
        // Commas become spaces so stream extraction can read the row as whitespace-separated
        // numbers.
        std::replace(row.begin(), row.end(), ',', ' ');
        std::istringstream rs(row);
        Glyph g;
        double advance = 0;
        rs >> g.codepoint >> advance >> g.plane[1] >> g.plane[2] >> g.plane[3] >> g.atlas[0] >>
            g.atlas[1] >> g.atlas[2] >> g.atlas[3];
        atlas.glyphs.push_back(g);
        at = close + 1;
    }
    return true;
}

bool readImage(const std::string& path, Atlas& atlas) {
    int n = 0;
    uint8_t* data = stbi_load(path.c_str(), &atlas.width, &atlas.height, &n, 4);
    if (!data) return false;
    atlas.rgba.resize(4 * static_cast<size_t>(atlas.width) * atlas.height);
    size_t row = 4 * static_cast<size_t>(atlas.width);
    // stb_image returns rows top-down with four channels forced; copying them in reverse order
    // leaves `rgba` bottom-up.
    for (int y = 0; y < atlas.height; ++y)
        std::copy_n(data + (atlas.height - 1 - y) * row, row, &atlas.rgba[y * row]);
    stbi_image_free(data);
    return true;
}

// Shader model: bilinear sample, median, fall back to the true distance where they differ.
double coverage(const Atlas& a, const Glyph& g, double emX, double emY, double ppem) {
    // Maps em to atlas pixel space; the -0.5 puts integer u on pixel centres. A point 0.3 pixels
    // past the centre of pixel 10 gives u = 10.3, x0 = 10, fx = 0.3, and so a 0.7/0.3 blend of
    // pixels 10 and 11.
    double u = g.atlas[0] + (emX - g.plane[0]) * a.pixelsPerEm - 0.5;
    double v = g.atlas[1] + (emY - g.plane[1]) * a.pixelsPerEm - 0.5;
    // Clamps the sample position to the glyph's own atlas box, shifted by the same half pixel.
    u = std::clamp(u, g.atlas[0] - 0.5, g.atlas[2] - 0.5);
    v = std::clamp(v, g.atlas[1] - 0.5, g.atlas[3] - 0.5);
    int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
    double fx = u - x0, fy = v - y0;
    double s[4];
    // All four channels are blended; the fourth serves as the fallback distance below.
    for (int c = 0; c < 4; ++c)
        s[c] = (1 - fy) * ((1 - fx) * a.texel(x0, y0, c) + fx * a.texel(x0 + 1, y0, c)) +
               fy * ((1 - fx) * a.texel(x0, y0 + 1, c) + fx * a.texel(x0 + 1, y0 + 1, c));
    // The distance band in screen pixels, at least 1. With range 10 and a 64 px/em field, 128
    // px/em gives 20, while 4 px/em would give 0.625 and is raised to 1.
    double screenRange = std::max(a.range * ppem / a.pixelsPerEm, 1.0);
    // Median minus the 0.5 midpoint, scaled to signed screen pixels; positive values raise
    // coverage.
    double sd = (median3(s[0], s[1], s[2]) - 0.5) * screenRange;
    double tsd = (s[3] - 0.5) * screenRange;
    // Switches to the fourth channel when the median disagrees with it by more than max(1, screen
    // pixels per field pixel). At 128 px/em with a 64 px/em field, that threshold is 2.
    if (std::fabs(sd - tsd) > std::max(1.0, ppem / a.pixelsPerEm)) sd = tsd;
    // Converts distance to coverage: 0 on the outline gives 0.5, and half a pixel either way
    // saturates at 1 or 0.
    return std::clamp(sd + 0.5, 0.0, 1.0);
}

// Returns the smallest absolute distance from p to any edge, in the shape's units (em here). A
// shape without edges yields 1e300, so every miss on it counts as far.
double outlineDistance(const Shape& shape, Vec2 p) {
    double best = 1e300;
    for (const Contour& c : shape.contours)
        for (const Edge& e : c.edges)
            best = std::min(best, std::fabs(edgeDistance(e, p).distance));
    return best;
}

struct Counts {
    long bad = 0, far = 0;
};

// Compares one glyph at `ppem`; optionally writes a side-by-side image.
Counts compareGlyph(FT_Face face, const FontFile& font, const Atlas& a, const Glyph& g, int ppem,
                    const char* dumpPath) {
    Counts counts;
    // Rendering without hinting makes FreeType's bitmap follow the same unhinted outline that
    // `loadGlyph` reads. A failed load returns zero counts.
    FT_Set_Pixel_Sizes(face, 0, ppem);
    if (FT_Load_Char(face, g.codepoint, FT_LOAD_NO_HINTING | FT_LOAD_RENDER)) return counts;
    const FT_Bitmap& bm = face->glyph->bitmap;
    int ftLeft = face->glyph->bitmap_left, ftTop = face->glyph->bitmap_top;
    GlyphOutline outline;
    std::string error;
    font.loadGlyph(g.codepoint, outline, error);
    // Region: union of the FreeType bitmap and the atlas quad.
    int x0 = std::min(ftLeft, static_cast<int>(std::floor(g.plane[0] * ppem)));
    int x1 = std::max(ftLeft + static_cast<int>(bm.width),
                      static_cast<int>(std::ceil(g.plane[2] * ppem)));
    int y0 = std::min(ftTop - static_cast<int>(bm.rows),
                      static_cast<int>(std::floor(g.plane[1] * ppem)));
    int y1 = std::max(ftTop, static_cast<int>(std::ceil(g.plane[3] * ppem)));
    std::vector<uint8_t> dump;
    // Rows run top-down, so the dump's rows come out in PNG order. Pixel y covers [y, y+1) in y-up
    // coordinates.
    for (int y = y1 - 1; y >= y0; --y)
        for (int x = x0; x < x1; ++x) {
            // Bitmap row 0 is the row just below ftTop: ftTop 10 puts y = 9 at row 0. Pixels
            // outside the bitmap count as coverage 0.
            int col = x - ftLeft, row = ftTop - 1 - y;
            double ft = 0;
            if (col >= 0 && col < static_cast<int>(bm.width) && row >= 0 &&
                row < static_cast<int>(bm.rows))
                ft = bm.buffer[row * bm.pitch + col] / 255.0;
            // Samples at the pixel centre in em. The atlas is read only inside the glyph quad and
            // is treated as empty elsewhere.
            double ex = (x + 0.5) / ppem, ey = (y + 0.5) / ppem;
            bool inQuad =
                ex >= g.plane[0] && ex <= g.plane[2] && ey >= g.plane[1] && ey <= g.plane[3];
            double ours = inQuad ? coverage(a, g, ex, ey, ppem) : 0;
            bool bad = std::fabs(ours - ft) > 0.5;
            if (bad) {
                ++counts.bad;
                if (dumpPath)
                    std::printf("  (%d,%d) em (%.4f,%.4f) freetype %.2f atlas %.2f\n", x, y, ex, ey,
                                ft, ours);
                // Only misses are measured against the outline, because the distance walks every
                // edge.
                if (outlineDistance(outline.shape, {ex, ey}) * ppem > 2) ++counts.far;
            }
            if (dumpPath) {
                dump.push_back(static_cast<uint8_t>(ft * 255));
                dump.push_back(static_cast<uint8_t>(ours * 255));
                dump.push_back(bad ? 255 : 0);
            }
        }
    if (dumpPath) {
        // Rows are 3 bytes per pixel with no padding, x1 - x0 wide and y1 - y0 tall, matching the
        // loop order.
        stbi_write_png(dumpPath, x1 - x0, y1 - y0, 3, dump.data(), 3 * (x1 - x0));
    }
    return counts;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: fontgen-estimate FONT.ttf ATLAS.png ATLAS.json [ppem...]\n");
        return 2;
    }
    Atlas atlas;
    std::string error;
    std::unique_ptr<FontFile> font = openFont(argv[1], error);
    // The font is opened first, so `error` holds its message; failures of the image or the
    // description leave `error` unchanged.
    if (!font || !readImage(argv[2], atlas) || !readDescription(argv[3], atlas)) {
        std::fprintf(stderr, "fontgen-estimate: cannot read inputs %s\n", error.c_str());
        return 1;
    }
    FT_Library lib;
    FT_Face face;
    // A separate FreeType face renders the reference bitmaps, and `font` supplies only outlines.
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face)) return 1;
    // --outline needs exactly six arguments. It prints each edge's degree and control points, with
    // em coordinates multiplied by 64. strtoul with base 0 also accepts a 0x hex codepoint.
    if (argc == 6 && std::string(argv[4]) == "--outline") {
        GlyphOutline g;
        font->loadGlyph(static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 0)), g, error);
        for (const Contour& c : g.shape.contours) {
            std::printf("contour\n");
            for (const Edge& e : c.edges) {
                std::printf("  %d:", e.degree);
                for (int i = 0; i <= e.degree; ++i)
                    std::printf(" (%.2f, %.2f)", e.p[i].x * 64, e.p[i].y * 64);
                std::printf("\n");
            }
        }
        return 0;
    }
    // --dump needs exactly eight arguments. It compares every glyph row with that codepoint at the
    // given size and writes the PNG.
    if (argc == 8 && std::string(argv[4]) == "--dump") {
        uint32_t cp = static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 0));
        for (const Glyph& g : atlas.glyphs)
            if (g.codepoint == cp) {
                Counts c = compareGlyph(face, *font, atlas, g, std::atoi(argv[6]), argv[7]);
                std::printf("U+%04X: %ld bad, %ld far\n", cp, c.bad, c.far);
            }
        return 0;
    }
    // Any other arguments from the fourth on are taken as sizes in pixels per em.
    std::vector<int> sizes;
    for (int i = 4; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {48, 128, 400};
    for (int ppem : sizes) {
        Counts total;
        std::string worst;
        for (const Glyph& g : atlas.glyphs) {
            // Glyphs with an empty atlas box, such as the all-zero space row, have nothing to
            // compare.
            if (g.atlas[2] == g.atlas[0]) continue;
            Counts c = compareGlyph(face, *font, atlas, g, ppem, nullptr);
            total.bad += c.bad;
            total.far += c.far;
            if (c.bad > 0) {
                char buf[48];
                // snprintf truncates any entry that would not fit in 48 bytes.
                std::snprintf(buf, sizeof buf, " U+%04X:%ld/%ld", g.codepoint, c.bad, c.far);
                worst += buf;
            }
        }
        // For each size, the list of glyphs with misses is cut to its first 1500 characters.
        std::printf("%d px/em: %ld bad, %ld far\n  %s\n", ppem, total.bad, total.far,
                    worst.substr(0, 1500).c_str());
    }
    return 0;
}
