/*
 * Produces FreeType's reference image of a glyph together with its outline flattened into line
 * segments. renderReference sets the pixel size, loads the glyph without hinting and shifts its
 * outline by the sub-pixel origin. It then decomposes the outline through the moveTo, lineTo,
 * conicTo and cubicTo callbacks, which share one Flattener holding the current point. Only
 * afterwards is that same shifted outline rasterised, so the segments and the bitmap describe one
 * shape. coverageAt and distanceToOutline answer queries against that bitmap and segment list.
 */
#include "reference_glyph.h"

#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFixed = 64.0; // 26.6 fixed point

struct Flattener {
    // Segments go into the ReferenceGlyph's outline. (x, y) is the current point, where the next
    // segment starts.
    std::vector<Segment>* out;
    double x = 0, y = 0;

    void lineTo(double nx, double ny) {
        out->push_back({x, y, nx, ny});
        x = nx;
        y = ny;
    }
    // Pieces of about two pixels keep the chord within a small fraction of a pixel.
    static int pieces(double length) { return std::clamp(int(std::ceil(length / 2.0)), 2, 256); }
};

double px(FT_Pos v) {
    return double(v) / kFixed;
}

int moveTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->x = px(to->x);
    f->y = px(to->y);
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    static_cast<Flattener*>(user)->lineTo(px(to->x), px(to->y));
    return 0;
}

int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    const double x0 = f->x, y0 = f->y, cx = px(c->x), cy = px(c->y), x1 = px(to->x), y1 = px(to->y);
    // The control polygon is at least as long as the curve. A 9 px polygon gives ceil(4.5) = 5
    // pieces, and pieces keeps the count between 2 and 256.
    const int n = Flattener::pieces(std::hypot(cx - x0, cy - y0) + std::hypot(x1 - cx, y1 - cy));
    // Samples at t = i/n starting from i = 1, because t = 0 is already the current point.
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, s = 1 - t;
        f->lineTo(s * s * x0 + 2 * s * t * cx + t * t * x1,
                  s * s * y0 + 2 * s * t * cy + t * t * y1);
    }
    return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    const double x0 = f->x, y0 = f->y;
    const double ax = px(c1->x), ay = px(c1->y), bx = px(c2->x), by = px(c2->y);
    const double x1 = px(to->x), y1 = px(to->y);
    const int n = Flattener::pieces(std::hypot(ax - x0, ay - y0) + std::hypot(bx - ax, by - ay) +
                                    std::hypot(x1 - bx, y1 - by));
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, s = 1 - t;
        // Cubic Bernstein weights, which sum to 1, so t = 1 lands exactly on the end point.
        const double w0 = s * s * s, w1 = 3 * s * s * t, w2 = 3 * s * t * t, w3 = t * t * t;
        f->lineTo(w0 * x0 + w1 * ax + w2 * bx + w3 * x1, w0 * y0 + w1 * ay + w2 * by + w3 * y1);
    }
    return 0;
}

double pointSegmentDistance(double x, double y, const Segment& s) {
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double len2 = dx * dx + dy * dy;
    // Projects onto the segment's line and clamps to its ends; a zero-length segment measures to
    // its start. For (1, 1) against (0,0)-(2,0): t = 0.5, foot (1, 0), distance 1.
    double t = len2 > 0 ? ((x - s.x0) * dx + (y - s.y0) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (s.x0 + t * dx), y - (s.y0 + t * dy));
}

} // namespace

double ReferenceGlyph::coverageAt(int x, int y) const {
    // Outside the bitmap the coverage is 0. With left 3 and bottom -2, pixel (3, -2) reads the
    // first byte.
    const int col = x - left, row = y - bottom;
    if (col < 0 || row < 0 || col >= width || row >= height) return 0.0;
    return coverage[size_t(row) * width + col] / 255.0;
}

double ReferenceGlyph::distanceToOutline(double x, double y) const {
    // Checks every segment; with no segments the result stays 1e300.
    double best = 1e300;
    for (const Segment& s : outline)
        best = std::min(best, pointSegmentDistance(x, y, s));
    return best;
}

bool renderReference(FT_Face face, uint32_t codepoint, int pixelsPerEm, double originX,
                     double originY, ReferenceGlyph& out, std::string& error) {
    const FT_UInt index = FT_Get_Char_Index(face, codepoint);
    if (index == 0) {
        error = "the font has no glyph for this code point";
        return false;
    }
    // A char size of pixelsPerEm·64 in 26.6 units at 72 dpi is exactly pixelsPerEm pixels per em.
    // Hinting and embedded bitmaps are off, so the outline is used as designed.
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(pixelsPerEm) * 64, 72, 72) ||
        FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        error = "FreeType cannot load the glyph outline";
        return false;
    }
    FT_Outline* outline = &face->glyph->outline;
    // 0.3125 px becomes 20/64. Translating before both decomposing and rendering moves the
    // segments and the bitmap alike.
    FT_Outline_Translate(outline, FT_Pos(std::lround(originX * kFixed)),
                         FT_Pos(std::lround(originY * kFixed)));
    out.outline.clear();
    Flattener flattener{&out.outline};
    // shift and delta are zero, so the callbacks receive points unchanged in 26.6 units.
    const FT_Outline_Funcs funcs = {moveTo, lineTo, conicTo, cubicTo, 0, 0};
    if (FT_Outline_Decompose(outline, &funcs, &flattener) ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
        error = "FreeType cannot render the glyph";
        return false;
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    out.left = face->glyph->bitmap_left;
    out.width = int(bitmap.width);
    out.height = int(bitmap.rows);
    // bitmap_top is the y of the top edge, so the bottom row lies height pixels lower: a top of 10
    // with 12 rows gives -2.
    out.bottom = face->glyph->bitmap_top - out.height;
    // Rows are flipped while copying so that row 0 is the bottom, as coverageAt expects. The
    // pitch, not the width, steps between source rows.
    out.coverage.assign(size_t(out.width) * out.height, 0);
    for (int row = 0; row < out.height; ++row) // the bitmap starts at the top
        for (int col = 0; col < out.width; ++col)
            out.coverage[size_t(out.height - 1 - row) * out.width + col] =
                bitmap.buffer[ptrdiff_t(row) * bitmap.pitch + col];
    return true;
}
