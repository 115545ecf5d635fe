/*
 * Wraps a FreeType library and face opened on one font file and turns glyph outlines into shapes
 * measured in em. `openFont` creates both handles and rejects faces without scalable outlines.
 * `loadGlyph` loads a glyph in font units without hinting, lets FreeType walk its outline through
 * the `OutlineBuilder` callbacks, then closes the last contour. `metrics` and `hasCharacter` read
 * the same face, so every call goes through the single `Handles` object the FontFile owns.
 */
#include "font_loader.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

// Owns the FreeType handles. The face is released before the library that created it, and handles
// left null by a failed open are skipped.
struct FontFile::Handles {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Handles() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// Defined here, where `Handles` is a complete type, because destroying the unique_ptr member needs
// its full definition.
FontFile::~FontFile() = default;

std::unique_ptr<FontFile> openFont(const std::string& path, std::string& error) {
    std::unique_ptr<FontFile> font(new FontFile());
    font->handles_ = std::make_unique<FontFile::Handles>();
    // Each early null return destroys `font`, and with it whichever handles were already created.
    if (FT_Init_FreeType(&font->handles_->library)) {
        error = "cannot initialise FreeType";
        return nullptr;
    }
    if (FT_New_Face(font->handles_->library, path.c_str(), 0, &font->handles_->face)) {
        error = "cannot open font file " + path;
        return nullptr;
    }
    if (!FT_IS_SCALABLE(font->handles_->face)) {
        error = "font has no scalable outlines: " + path;
        return nullptr;
    }
    return font;
}

namespace {

// Collects FreeType's decomposed outline into contours, scaled from font units to em.
struct OutlineBuilder {
    // `pen` is the end of the last edge, where the next edge starts; `scale` converts font units
    // to em.
    Shape shape;
    Vec2 pen;
    double scale = 1;

    Vec2 toEm(const FT_Vector* v) const { return {v->x * scale, v->y * scale}; }
    // Builds an edge from the pen through the given points: a conic gets p0 = pen, p1 = control,
    // p2 = end. The pen moves to the end even when a degenerate edge is dropped, so the next edge
    // still starts where FreeType's outline continues.
    void add(int degree, std::initializer_list<Vec2> points) {
        Edge e;
        e.degree = degree;
        e.p[0] = pen;
        int i = 1;
        for (Vec2 p : points)
            e.p[i++] = p;
        pen = e.p[degree];
        if (!isDegenerate(e)) shape.contours.back().edges.push_back(e);
    }

    // FreeType calls these in outline order with `user` pointing at the builder, and returning 0
    // lets decomposition continue. A move closes the open contour before starting a new one.
    static int moveTo(const FT_Vector* to, void* user) {
        auto* b = static_cast<OutlineBuilder*>(user);
        b->closeContour();
        b->shape.contours.emplace_back();
        b->pen = b->toEm(to);
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user) {
        auto* b = static_cast<OutlineBuilder*>(user);
        b->add(1, {b->toEm(to)});
        return 0;
    }
    static int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
        auto* b = static_cast<OutlineBuilder*>(user);
        b->add(2, {b->toEm(c), b->toEm(to)});
        return 0;
    }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* b = static_cast<OutlineBuilder*>(user);
        b->add(3, {b->toEm(c1), b->toEm(c2), b->toEm(to)});
        return 0;
    }

    // FreeType leaves the closing line implicit; contours without area are dropped.
    void closeContour() {
        if (shape.contours.empty()) return;
        Contour& c = shape.contours.back();
        // The closing line is added only when the contour ends away from the start of its first
        // edge.
        if (!c.edges.empty() && c.edges.front().start() != pen) {
            Edge e;
            e.degree = 1;
            e.p[0] = pen;
            e.p[1] = c.edges.front().start();
            c.edges.push_back(e);
        }
        // A contour whose edges were all degenerate, or that had none, is removed.
        if (c.edges.empty()) shape.contours.pop_back();
    }
};

} // namespace

FontMetrics FontFile::metrics() const {
    FT_Face face = handles_->face;
    // Face metrics are in font units, so they are multiplied by 1 / units_per_EM: an ascender of
    // 1536 with 2048 units per em gives 0.75 em.
    double unit = 1.0 / face->units_per_EM;
    FontMetrics m;
    m.ascender = face->ascender * unit;
    m.descender = face->descender * unit;
    m.lineHeight = m.ascender - m.descender;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // The OS/2 cap height is used only from table version 2 on and only when it is positive.
    // Otherwise the top of "H" is measured, and the value stays 0 if that glyph cannot be loaded.
    if (os2 && os2->version >= 2 && os2->sCapHeight > 0) {
        m.capHeight = os2->sCapHeight * unit;
    } else {
        GlyphOutline h;
        std::string error;
        if (loadGlyph('H', h, error)) m.capHeight = shapeBounds(h.shape).top;
    }
    return m;
}

bool FontFile::hasCharacter(uint32_t codepoint) const {
    // Glyph index 0 is the missing glyph, so it means the font has no mapping for the codepoint.
    return FT_Get_Char_Index(handles_->face, codepoint) != 0;
}

bool FontFile::loadGlyph(uint32_t codepoint, GlyphOutline& out, std::string& error) const {
    FT_Face face = handles_->face;
    FT_UInt index = FT_Get_Char_Index(face, codepoint);
    if (index == 0) {
        error = "font has no glyph for the character";
        return false;
    }
    // Not scaling keeps coordinates in font units, which the builder converts with 1 /
    // units_per_EM. Excluding bitmaps means a successful load leaves an outline in the slot unless
    // the format check below says otherwise.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) {
        error = "FreeType cannot load the glyph";
        return false;
    }
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        error = "glyph is not an outline";
        return false;
    }
    OutlineBuilder builder;
    builder.scale = 1.0 / face->units_per_EM;
    FT_Outline_Funcs funcs{};
    funcs.move_to = &OutlineBuilder::moveTo;
    funcs.line_to = &OutlineBuilder::lineTo;
    funcs.conic_to = &OutlineBuilder::conicTo;
    funcs.cubic_to = &OutlineBuilder::cubicTo;
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &builder)) {
        error = "FreeType cannot decompose the outline";
        return false;
    }
    // Decomposition triggers a close only on the next move, so the final contour is closed here.
    builder.closeContour();
    out.codepoint = codepoint;
    // The advance is in font units too and uses the same scale as the outline.
    out.advance = face->glyph->advance.x * builder.scale;
    out.shape = std::move(builder.shape);
    return true;
}
