/*
 * Draws each glyph quad the way the word shader would, sampling the atlas through the simulated
 * texture unit and turning the MSDF sample into coverage, then compares every pixel with a
 * reference rasterization. checkGlyph builds a PixelShader, which maps the glyph's em box to
 * screen pixels and atlas texels through mapQuad, and walks the union of the quad and the
 * reference bounds. It counts pixels that are off by more than half a coverage step, with the
 * mended threshold and with the plain 1-pixel one, and the subset lying over 2 px from the
 * outline, and can paint a comparison image. GlyphErrors::add sums these counts across glyphs.
 */
#include "glyph_check.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kArtefact = 0.5; // coverage difference that is visible as a wrong pixel
constexpr double kFar = 2.0;      // px from the outline beyond which a wrong pixel is a defect

// Returns the middle value, e.g. (0.2, 0.9, 0.6) gives max(0.2, min(0.9, 0.6)) = 0.6.
double median3(double a, double b, double c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The glyph quad in screen pixels and the linear map from screen to atlas texels.
struct QuadMapping {
    double x0, y0, x1, y1; // screen box
    double uPerPx, vPerPx; // atlas texels per screen pixel
    double u0, v0;         // atlas position of the box's lower left corner
    double u(double x) const { return u0 + (x - x0) * uPerPx; }
    double v(double y) const { return v0 + (y - y0) * vPerPx; }
    bool contains(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

QuadMapping mapQuad(const CheckedGlyph& g, const CheckSettings& s) {
    QuadMapping q;
    q.x0 = s.originX + g.planeLeft * s.pixelsPerEm;
    q.x1 = s.originX + g.planeRight * s.pixelsPerEm;
    q.y0 = s.originY + g.planeBottom * s.pixelsPerEm;
    q.y1 = s.originY + g.planeTop * s.pixelsPerEm;
    // The glyph's atlas texels divided by its screen pixels, e.g. 40 texels over 20 px gives 2.
    q.uPerPx = (g.atlasRight - g.atlasLeft) / (q.x1 - q.x0);
    q.vPerPx = (g.atlasTop - g.atlasBottom) / (q.y1 - q.y0);
    q.u0 = g.atlasLeft;
    q.v0 = g.atlasBottom;
    return q;
}

struct DrawnPixel {
    double mended; // coverage with the max(1, one atlas texel) fallback threshold
    double plain;  // coverage with the 1-pixel threshold
};

// The word shader's fragment stage for one glyph quad.
struct PixelShader {
    PixelShader(const AtlasTexture& texture, const FontDescription& font, const CheckedGlyph& glyph,
                const CheckSettings& s)
        : atlas(texture), quad(mapQuad(glyph, s)), mipmaps(s.mipmaps) {
        // As msdfScreenRange: the distance range in screen px, averaged over both axes.
        screenPxRange =
            std::max(0.5 * font.distanceRange * (1.0 / quad.uPerPx + 1.0 / quad.vPerPx), 1.0);
        // With distanceRange 4 and 0.5 texels per pixel on both axes, screenPxRange is 0.5 * 4 *
        // (2 + 2) = 8 px and the threshold is max(1, 8 / 4) = 2.
        mendedThreshold = std::max(1.0, screenPxRange / font.distanceRange);
        // The coarser axis sets the footprint, so mip selection follows the more minified
        // direction.
        texelsPerPixel = std::max(quad.uPerPx, quad.vPerPx);
    }

    DrawnPixel shade(double x, double y) const {
        // Outside the quad the shader draws nothing, so both coverages are 0.
        if (!quad.contains(x, y)) return {0, 0};
        const Rgba s = sampleTexture(atlas, quad.u(x), quad.v(y), texelsPerPixel, mipmaps);
        return {msdfCoverage(s, screenPxRange, mendedThreshold),
                msdfCoverage(s, screenPxRange, 1.0)};
    }

    const AtlasTexture& atlas;
    QuadMapping quad;
    bool mipmaps;
    double screenPxRange, mendedThreshold, texelsPerPixel;
};

void paintPixel(ComparisonImage& image, int x, int row, double truth, double drawn, bool wrong,
                bool far) {
    // row counts from the image top, which checkGlyph supplies by flipping y.
    uint8_t* p = &image.rgb[(size_t(row) * image.width + x) * 3];
    const uint8_t grey = uint8_t(std::lround(truth * 160));
    p[0] = p[1] = p[2] = grey;
    if (!wrong) return;
    // A far error is yellow, excess ink is red and missing ink is blue; truth is scaled only to
    // 160 grey so these colours stand out.
    p[0] = far ? 255 : drawn > truth ? 255 : 0;
    p[1] = far ? 255 : 0;
    p[2] = far ? 0 : drawn > truth ? 0 : 255;
}

} // namespace

void GlyphErrors::add(const GlyphErrors& o) {
    artefacts += o.artefacts;
    far += o.far;
    unmendedArtefacts += o.unmendedArtefacts;
    unmendedFar += o.unmendedFar;
    edgePixels += o.edgePixels;
    edgeErrorSum += o.edgeErrorSum;
}

// Alpha holds the true distance; when the median of RGB disagrees by more than threshold px it is
// replaced, e.g. range 8, median 0.9 and alpha 0.5 give sd 3.2 against 0, so sd becomes 0 and
// coverage 0.5.
double msdfCoverage(const Rgba& sample, double screenPxRange, double threshold) {
    double sd = (median3(sample.r, sample.g, sample.b) - 0.5) * screenPxRange;
    const double trueSd = (sample.a - 0.5) * screenPxRange;
    if (std::fabs(sd - trueSd) > threshold) sd = trueSd;
    return std::clamp(sd + 0.5, 0.0, 1.0);
}

GlyphErrors checkGlyph(const AtlasTexture& atlas, const FontDescription& font,
                       const CheckedGlyph& glyph, const ReferenceGlyph& reference,
                       const CheckSettings& settings, ComparisonImage* image) {
    const PixelShader shader(atlas, font, glyph, settings);
    const QuadMapping& quad = shader.quad;
    // The scan covers both the quad and the reference box, so ink drawn outside the reference and
    // reference ink the quad misses are both visited.
    const int xBegin = std::min(int(std::floor(quad.x0)), reference.left);
    const int xEnd = std::max(int(std::ceil(quad.x1)), reference.left + reference.width);
    const int yBegin = std::min(int(std::floor(quad.y0)), reference.bottom);
    const int yEnd = std::max(int(std::ceil(quad.y1)), reference.bottom + reference.height);
    if (image) *image = {xEnd - xBegin, yEnd - yBegin, {}};
    if (image) image->rgb.assign(size_t(image->width) * image->height * 3, 0);

    GlyphErrors e;
    for (int y = yBegin; y < yEnd; ++y) {
        for (int x = xBegin; x < xEnd; ++x) {
            // Pixels are sampled at their centres.
            const double cx = x + 0.5, cy = y + 0.5;
            const DrawnPixel drawn = shader.shade(cx, cy);
            const double truth = reference.coverageAt(x, y);
            const bool wrong = std::fabs(drawn.mended - truth) > kArtefact;
            const bool plainWrong = std::fabs(drawn.plain - truth) > kArtefact;
            // The outline distance is only computed for pixels already wrong under either
            // threshold.
            const bool far = (wrong || plainWrong) && reference.distanceToOutline(cx, cy) > kFar;
            if (image)
                paintPixel(*image, x - xBegin, yEnd - 1 - y, truth, drawn.mended, wrong, far);
            // Only partly covered reference pixels count as edge pixels for the average error.
            if (truth > 0 && truth < 1) {
                ++e.edgePixels;
                e.edgeErrorSum += std::fabs(drawn.mended - truth);
            }
            // Each bool adds 0 or 1 to its count.
            e.artefacts += wrong;
            e.far += wrong && far;
            e.unmendedArtefacts += plainWrong;
            e.unmendedFar += plainWrong && far;
        }
    }
    return e;
}
